#pragma once
// The demo's sample pictures: landscapes of several sizes and orientations as JPEG and BMP,
// numbered 1..6, and one vector drawing as WMF and as EMF.

#include <string>
#include <vector>

namespace samples {

// Writes every sample into folder (created when missing) and returns the files' paths.
// Raises std::runtime_error naming the file that could not be written.
std::vector<std::string> WriteSampleSet(const std::string& folder);

} // namespace samples
