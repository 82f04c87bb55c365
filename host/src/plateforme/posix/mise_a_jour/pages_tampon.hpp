#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace velmar::mise_a_jour {

// Maps the pages of a freshly reserved download buffer on a helper thread, ahead of the bytes
// written into it, so the receiving thread does not stop at each first touch of a page. The
// contents are never touched. The returned guard stops and waits for the helper.
std::shared_ptr<void> projeter_pages(std::span<std::uint8_t> reserve);

}  // namespace velmar::mise_a_jour
