// Reading a store says why it cannot be read, reads what is valid though unusual, and reads long arrays and
// dictionaries whole in either form.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ChildProcess.h"
#include "Files.h"
#include "PythonPlist.h"
#include "TempDir.h"
#include "platform/store/PropertyList.h"

namespace {

using ljp::PlistProblem;
using ljp::PropertyListFile;

// Each test here writes a file at path, or puts something else at that name, and then asks
// PropertyListFile to read it. The fixture is built anew for each test, so no file is carried from
// one to the next.
class PlistReasonsTest : public ::testing::Test {
 protected:
  lj::test::TempDir dir;
  // Built from dir, so dir must stay declared above it: members are initialised in the order of
  // declaration.
  std::string path = dir.file("prefs.plist");
};

TEST_F(PlistReasonsTest, EachUnreadableStoreSaysWhy) {
  std::string deep = "<plist><dict><key>k</key>";
  // The 65 arrays pass the limit of 64 levels by themselves, whether or not the dictionary around
  // them is counted.
  for (int i = 0; i < 65; ++i) deep += "<array>";
  for (int i = 0; i < 65; ++i) deep += "</array>";
  deep += "</dict></plist>";
  // 2 << 20 is 2,097,152 characters, twice the limit of 1,048,576 bytes. The root is a string as
  // well, so expecting TooLarge rather than NotDictionary fixes which reason wins.
  const std::string tooLarge = "<plist><string>" + std::string(2 << 20, 'x') + "</string></plist>";
  const struct {
    std::string bytes;
    PlistProblem problem;
    const char* words;
  } cases[] = {
      {tooLarge, PlistProblem::TooLarge, "too large (over 1048576 bytes)"},
      {deep, PlistProblem::TooDeep, "nested too deep (over 64 levels)"},
      {"<plist><array><true/></array></plist>", PlistProblem::NotDictionary,
       "not a property-list dictionary"},
      {"<plist><dict><key>a</key>", PlistProblem::Malformed, "damaged"},
  };
  for (const auto& c : cases) {
    lj::test::writeFile(path, c.bytes);
    const auto read = PropertyListFile::load(path, true);
    EXPECT_EQ(read.problem, c.problem) << c.words;
    EXPECT_NE(read.message(path).find(c.words), std::string::npos) << read.message(path);
  }

  // The remaining cases reuse the same name for nothing, a folder and a pipe. Each must be removed
  // before the next is made, since mkfifo fails on a name that exists.
  std::filesystem::remove(path);
  EXPECT_EQ(PropertyListFile::load(path, true).problem, PlistProblem::Missing);
  std::filesystem::create_directory(path);
  EXPECT_NE(PropertyListFile::load(path, true).message(path).find("not a regular file"), std::string::npos);
  std::filesystem::remove(path);
  // Opening a pipe for reading normally waits for a writer, and none ever comes here. The load has
  // to learn the file type without that wait, or the whole test run stops at this point.
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  EXPECT_EQ(PropertyListFile::load(path, true).problem, PlistProblem::NotRegularFile) << "and no hang";
}

TEST_F(PlistReasonsTest, AByteOrderMarkBeforeTheXmlDeclarationIsRead) {
  lj::test::writeFile(
      path,
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<plist version=\"1.0\"><dict><key>sideMode</key><integer>2</integer></dict></plist>\n");
  const auto read = PropertyListFile::readDictionary(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->get(u"sideMode")->intValue(), 2);
}

// libplist's indexed access walks its child list from the start each time; 99,000 elements read that way
// took seconds, a catalogue of 150,000 over a minute.
TEST_F(PlistReasonsTest, LongArraysAndDictionariesReadWholeInBothForms) {
  if (!lj::test::pythonAvailable()) GTEST_SKIP() << "python3 is not available";
  // The XML form's elements are larger, so fewer of them fit under the size bound.
  for (const auto& [form, count] : {std::pair<std::string, int>{"FMT_BINARY", 99000}, {"FMT_XML", 25000}}) {
    // Python's plistlib writes the file, so the reader is checked against another implementation.
    // An XML element such as <integer>249</integer> takes about 25 bytes with its indentation, so
    // 25,000 need some 625 KB, while 99,000 would pass the size limit.
    const auto made = lj::test::runPython("n = " + std::to_string(count) + R"(
d = {'LJRecents': [i % 250 for i in range(n)], 'd': {str(i): i for i in range(400)}}
open(sys.argv[1], 'wb').write(plistlib.dumps(d, fmt=plistlib.)" +
                                              form + "))",
                                          {path});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    const auto read = PropertyListFile::load(path, true);
    ASSERT_TRUE(read.ok()) << form << ": " << read.message(path);
    const auto& values = *read.root->as<ljp::PlistDictionary>();
    const auto* array = values.get(u"LJRecents")->as<ljp::PlistArray>();
    ASSERT_EQ(array->size(), static_cast<std::size_t>(count));
    // The last element shows that the tail was read: 98,999 % 250 and 24,999 % 250 are both 249.
    EXPECT_EQ(array->back()->intValue(), (count - 1) % 250);
    EXPECT_EQ(values.get(u"d")->as<ljp::PlistDictionary>()->get(u"399")->intValue(), 399);
  }
}

}  // namespace
