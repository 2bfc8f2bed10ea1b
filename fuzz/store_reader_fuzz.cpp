// Feeds arbitrary bytes to the preferences store's reader in both forms. Beyond not crashing, whatever the
// reader accepts and the writer then writes must read back: a store the launcher writes is always one it
// reads. (Values are not compared: libplist 2.2 rounds dates to whole microseconds, and to whole seconds in
// the XML form.)
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const ljp::PlistRead read = ljp::PropertyListFile::loadBytes(bytes, false);
  if (!read.ok()) return 0;
  (void)read.root->intValue();
  (void)read.root->boolValue();
  for (const ljp::PlistFormat format : {ljp::PlistFormat::Xml, ljp::PlistFormat::Binary}) {
    const auto written = ljp::PropertyListFile::serialize(*read.root, format);
    if (!written) continue;  // refused: the form cannot carry some value as it is
    const ljp::PlistRead again = ljp::PropertyListFile::loadBytes(*written, false);
    if (!again.ok() && again.problem != ljp::PlistProblem::TooLarge) __builtin_trap();
  }
  return 0;
}
