#pragma once
// The platform's own component classes, made known to the layout reader before its first lookup.

namespace platform {

void RegisterStandardClasses();

} // namespace platform
