#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace velmar::pont {

// Z85 (ZeroMQ RFC 32): each 4-byte group, read big-endian, becomes 5 characters. The length must
// be a multiple of 4.
std::string encoder_z85(std::span<const std::uint8_t> octets);

}  // namespace velmar::pont
