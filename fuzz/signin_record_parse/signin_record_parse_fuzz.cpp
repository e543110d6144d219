// Any stored text must give a record or nothing. A record the parser gives must write out
// to the shared text form and read back as the same record, valid or not.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "shared_signin/record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavro::signin;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto record = parse_shared_record(input);
  if (!record) return 0;
  (void)is_valid_stored_record(*record);
  const auto again = parse_shared_record(shared_record_to_json(*record));
  if (!again || !(*again == *record)) {
    std::fprintf(stderr, "record of %zu bytes does not survive its own text form\n", size);
    std::abort();
  }
  return 0;
}
