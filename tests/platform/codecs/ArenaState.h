#pragma once
// The state of the decoder's coefficient blocks, set up for a check: none idle, so that the next
// decode has fresh zeroed memory, or one idle that an earlier decode filled with its data.

namespace codectest {

// Lets go of every idle block; the next decode that needs one maps it anew.
void FreeIdleBlocks();
// Leaves an idle block larger than any picture of the tests, full of another file's coefficients.
void LeaveDataInTheArena();

} // namespace codectest
