// The error codes that the scheduler family records under names of its own:
// codes without a public name, and codes whose public name says another
// meaning. One name per meaning.
#pragma once

namespace drav::scheduler {

inline constexpr int kErrNoLanPort = 0x2A00;  // the model gives no internal LAN port

}  // namespace drav::scheduler
