// Feeds arbitrary bytes to the preferences store's reader in both forms. Beyond not crashing, whatever the
// reader accepts and the writer then writes must read back: a store the launcher writes is always one it
// reads. (Values are not compared: the writer itself refuses any value it would alter.) For an XML store the
// splice that records a launch must, wherever its scan is certain, give exactly the values read with the
// recents replaced.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/store/PlistXmlSplice.h"
#include "platform/store/PropertyList.h"

namespace {

void checkSplice(const std::string& bytes, const ljp::PlistRead& read) {
  const auto* values = read.root->as<ljp::PlistDictionary>();
  if (!values || read.format != ljp::PlistFormat::Xml) return;
  const auto splice = ljp::PlistXmlSplice::scan(bytes);
  if (!splice) return;
  const auto spliced = splice->apply({{"LJRecents", "<array><string>a&amp;b</string></array>"}});
  if (!spliced) return;  // the key is there twice
  ljp::PlistDictionary expected = *values;
  expected.set(u"LJRecents", ljp::PlistValue::array({ljp::PlistValue::string(u"a&b")}));
  const ljp::PlistRead again = ljp::PropertyListFile::loadBytes(*spliced, true, {1u << 22, 64, 1u << 20});
  if (!again.ok() || !(*again.root->as<ljp::PlistDictionary>() == expected)) __builtin_trap();
}

}  // namespace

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
  checkSplice(bytes, read);
  return 0;
}
