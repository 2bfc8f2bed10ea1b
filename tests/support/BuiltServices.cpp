// The test programs lie apart from the programs they test, where the host looks for its icon service; the
// shared decoder of a test process starts the one built with them.
#include "icons/IconDecoder.h"

namespace {

[[maybe_unused]] const bool kIconServiceNamed = [] {
  host::IconDecoder::setSharedProgramForTesting(LJ_ICON_PROGRAM);
  return true;
}();

}  // namespace
