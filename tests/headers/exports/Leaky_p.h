#pragma once
// A private header whose class and codec the sample library below exports against the rule.

namespace platform {

class TLeaky {
public:
    void Touch();
};

namespace codecs {
void Decode();
} // namespace codecs

} // namespace platform
