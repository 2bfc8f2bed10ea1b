// Property-list files read and written in both forms, exchanged with another implementation (Python's
// plistlib), and hostile files that must be refused before the parser sees them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <random>

#include "Files.h"
#include "PythonPlist.h"
#include "TempDir.h"
#include "platform/store/PropertyList.h"

namespace {

using ljp::PlistDictionary;
using ljp::PlistFormat;
using ljp::PlistPtr;
using ljp::PlistValue;
using ljp::PropertyListFile;

// Wraps one storage alternative directly. The sample uses it for unsigned integers, raw data,
// dates and UIDs, whose exact alternative type has to be named at the call.
PlistPtr make(PlistValue::Storage storage) {
  return std::make_shared<PlistValue>(std::move(storage));
}

// The content both implementations write in the interchange tests, in this order.
PlistDictionary sample() {
  // Keep this in step with kPythonSample, entry for entry: the interchange tests compare both the
  // values and the key order. The keys are deliberately not in alphabetical order here, so a
  // reader or writer that sorted them would fail.
  PlistDictionary nested;
  PlistDictionary deep;
  deep.set(u"deep", PlistValue::boolean(true));
  nested.set(u"k", PlistValue::array({PlistValue::dictionary(deep)}));
  PlistDictionary d;
  d.set(u"bool", PlistValue::boolean(true));
  d.set(u"no", PlistValue::boolean(false));
  d.set(u"int", PlistValue::integer(42));
  d.set(u"neg", PlistValue::integer(-7));
  d.set(u"big", PlistValue::integer(std::numeric_limits<std::int64_t>::max()));
  d.set(u"min", PlistValue::integer(std::numeric_limits<std::int64_t>::min()));
  // The bits of -1 read as unsigned are 2^64 - 1, the value Python writes as 'huge'. The flag is
  // all that tells it from a plain -1.
  d.set(u"huge", make(ljp::PlistInteger{-1, true}));
  d.set(u"real", PlistValue::real(0.1));
  // A real with no fraction must stay a real. The Python side checks its type as well, because 3.0
  // == 3 holds there.
  d.set(u"whole", PlistValue::real(3.0));
  // Mixes characters that need one UTF-16 unit, one that needs a surrogate pair, and the markup
  // characters that the XML form has to escape.
  d.set(u"str", PlistValue::string(u"h\u00e9llo \u2713 \U0001F600 <&>"));
  d.set(u"ltr", PlistValue::string(u"\u200eName"));
  d.set(u"empty", PlistValue::string(u""));
  // Mixed types and a repeated element: an array must keep both its duplicates and its order.
  d.set(u"arr", PlistValue::array({PlistValue::string(u"com.a"), PlistValue::string(u"com.b"),
                                   PlistValue::integer(3), PlistValue::string(u"com.a")}));
  d.set(u"nested", PlistValue::dictionary(nested));
  d.set(u"emptyArr", PlistValue::array({}));
  d.set(u"emptyDict", PlistValue::dictionary({}));
  d.set(u"data", make(ljp::PlistData{0x00, 0x01, 0xff}));
  // Seconds counted from 2001-01-01 UTC: 6940 days of 86400 s make 599616000, and 03:04:05 adds
  // 11045.
  d.set(u"date", make(ljp::PlistDate{599627045.0}));  // 2020-01-02T03:04:05Z
  d.set(u"\u00fc\u00f1\u00ed", PlistValue::integer(1));
  return d;
}

// The same content for Python.
constexpr const char* kPythonSample = R"(
sample = {
  'bool': True, 'no': False, 'int': 42, 'neg': -7, 'big': 2**63 - 1, 'min': -2**63, 'huge': 2**64 - 1,
  'real': 0.1, 'whole': 3.0, 'str': 'h\u00e9llo \u2713 \U0001F600 <&>', 'ltr': '\u200eName', 'empty': '',
  'arr': ['com.a', 'com.b', 3, 'com.a'], 'nested': {'k': [{'deep': True}]}, 'emptyArr': [], 'emptyDict': {},
  'data': b'\x00\x01\xff', 'date': datetime.datetime(2020, 1, 2, 3, 4, 5), '\u00fc\u00f1\u00ed': 1,
}
)";

// Lists the keys in stored order, so that a test can check the order by itself, whatever the
// dictionary's own equality makes of it.
std::vector<std::u16string> keys(const PlistDictionary& d) {
  std::vector<std::u16string> out;
  for (const auto& [key, value] : d.entries()) out.push_back(key);
  return out;
}

class PlistReadTest : public ::testing::Test {};

// Each TEST_P body runs once for either format. GoogleTest builds a new fixture for each run, so
// the two runs never share a folder.
class PlistFileTest : public PlistReadTest, public ::testing::WithParamInterface<PlistFormat> {
 protected:
  lj::test::TempDir dir;
  const char* pythonFormat() const {
    // These are Python expressions, pasted as source text into the script that
    // ReadsWhatPlistlibWrites runs.
    return GetParam() == PlistFormat::Xml ? "plistlib.FMT_XML" : "plistlib.FMT_BINARY";
  }
};

TEST_P(PlistFileTest, RoundTripKeepsEveryValueAndTheOrder) {
  PlistDictionary d = sample();
  if (GetParam() == PlistFormat::Binary) d.set(u"uid", make(ljp::PlistUid{12}));  // the XML form has none
  const std::string path = dir.file("store.plist");
  ASSERT_TRUE(PropertyListFile::writeAtomically(path, PlistValue(PlistValue::Storage{d}), GetParam()));
  // Starts as the form that was not written, so the check below passes only if the read really
  // reports the format it found.
  PlistFormat format = GetParam() == PlistFormat::Xml ? PlistFormat::Binary : PlistFormat::Xml;
  const auto read = PropertyListFile::readDictionary(path, &format);
  ASSERT_TRUE(read);
  EXPECT_EQ(format, GetParam());
  EXPECT_EQ(*read, d);
  EXPECT_EQ(keys(*read), keys(d));
  const auto huge = read->get(u"huge")->as<ljp::PlistInteger>();
  ASSERT_NE(huge, nullptr);
  EXPECT_TRUE(huge->isUnsigned);
  EXPECT_EQ(huge->unsignedValue(), std::numeric_limits<std::uint64_t>::max());
}

TEST_P(PlistFileTest, ReadsWhatPlistlibWrites) {
  if (!lj::test::pythonAvailable()) GTEST_SKIP() << "python3 is not available";
  const std::string path = dir.file("python.plist");
  // plistlib sorts keys unless told not to. With sort_keys left at its default, the order
  // comparison below would fail even for a correct reader.
  const auto written =
      lj::test::runPython(std::string(kPythonSample) +
                              "open(sys.argv[1], 'wb').write(plistlib.dumps(sample, fmt=" + pythonFormat() +
                              ", sort_keys=False))\n",
                          {path});
  ASSERT_EQ(written.exitStatus, 0) << written.err;
  PlistFormat format;
  const auto read = PropertyListFile::readDictionary(path, &format);
  ASSERT_TRUE(read);
  EXPECT_EQ(format, GetParam());
  EXPECT_EQ(*read, sample());
  EXPECT_EQ(keys(*read), keys(sample()));
  EXPECT_TRUE(read->get(u"huge")->as<ljp::PlistInteger>()->isUnsigned);
}

TEST_P(PlistFileTest, PlistlibReadsWhatWeWrite) {
  if (!lj::test::pythonAvailable()) GTEST_SKIP() << "python3 is not available";
  const std::string path = dir.file("ours.plist");
  ASSERT_TRUE(PropertyListFile::writeAtomically(path, PlistValue(PlistValue::Storage{sample()}), GetParam()));
  // The script gets the path and the expected form as arguments. A failed assert ends Python with
  // a nonzero status and its message on stderr; the final 'ok' shows that the script ran to its
  // end.
  const auto checked = lj::test::runPython(std::string(kPythonSample) + R"(
with open(sys.argv[1], 'rb') as f:
    data = f.read()
assert data.startswith(b'bplist00') == (sys.argv[2] == 'binary'), data[:8]
read = plistlib.loads(data)
assert read == sample, (read, sample)
assert list(read.keys()) == list(sample.keys())
assert type(read['whole']) is float and type(read['int']) is int
print('ok')
)",
                                           {path, GetParam() == PlistFormat::Xml ? "xml" : "binary"});
  EXPECT_EQ(checked.exitStatus, 0) << checked.err;
  EXPECT_EQ(checked.out, "ok\n");
}

INSTANTIATE_TEST_SUITE_P(BothForms, PlistFileTest, ::testing::Values(PlistFormat::Xml, PlistFormat::Binary),
                         [](const auto& info) { return info.param == PlistFormat::Xml ? "Xml" : "Binary"; });

TEST_F(PlistReadTest, RootKinds) {
  // parse takes any kind of root, while parseDictionary also refuses a well-formed file whose root
  // is something else, such as an array or a string.
  const auto array = PropertyListFile::parse("<plist><array><string>a</string></array></plist>");
  ASSERT_TRUE(array);
  EXPECT_TRUE(array->as<ljp::PlistArray>());
  EXPECT_FALSE(PropertyListFile::parseDictionary("<plist><array><string>a</string></array></plist>"));
  EXPECT_FALSE(PropertyListFile::parseDictionary("<plist><string>a</string></plist>"));
  EXPECT_TRUE(PropertyListFile::parseDictionary("<plist><dict/></plist>"));
  EXPECT_TRUE(
      PropertyListFile::parseDictionary("<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n"
                                        "</dict>\n</plist>\n"));
}

// Comments, character data and declarations are stepped over as the parser does; markup inside them neither
// counts as nesting nor reaches the value.
TEST_F(PlistReadTest, MarkupThatIsNotElements) {
  // 500 opening tags are far past the 64 levels that XmlNestingCap allows, so the file is refused
  // if the depth count looks inside the comment or the character data.
  std::string opens;
  for (int i = 0; i < 500; ++i) opens += "<array>";
  const auto d = PropertyListFile::parseDictionary(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<!-- " +
      opens +
      " -->\n"
      "<plist version=\"1.0\"><dict><key>a</key><string><![CDATA[" +
      opens +
      "]]></string>"
      "<key>b</key><string>x<!-- c -->y</string><key>c</key><dict /></dict></plist>");
  ASSERT_TRUE(d);
  EXPECT_EQ(*d->get(u"a")->as<std::u16string>(), std::u16string(opens.begin(), opens.end()));
  // The comment splits the text into two runs, and both must end up in the value.
  EXPECT_EQ(*d->get(u"b")->as<std::u16string>(), u"xy");
  EXPECT_TRUE(d->get(u"c")->as<PlistDictionary>());
  // A document type with an internal subset could hide markup from the count; it is refused.
  EXPECT_FALSE(
      PropertyListFile::parseDictionary("<!DOCTYPE plist [ <!ENTITY a \"b\"> ]><plist><dict/></plist>"));
}

TEST_F(PlistReadTest, MissingEmptyAndSpecialFiles) {
  lj::test::TempDir dir;
  EXPECT_FALSE(PropertyListFile::readDictionary(dir.file("missing.plist")));
  // A folder exists but is not a regular file, so it has to be refused just as a missing path is.
  EXPECT_FALSE(PropertyListFile::readDictionary(dir.path()));
  lj::test::writeFile(dir.file("empty.plist"), "");
  EXPECT_FALSE(PropertyListFile::readDictionary(dir.file("empty.plist")));
  // A pipe would block a plain read until something writes to it.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  EXPECT_FALSE(PropertyListFile::readDictionary(dir.file("fifo")));
  EXPECT_FALSE(PropertyListFile::read(dir.file("fifo")));
}

TEST_F(PlistReadTest, SizeCap) {
  lj::test::TempDir dir;
  const std::string body = "<plist><dict><key>a</key><true/></dict></plist>";
  // White space after the root element is allowed, so padding with newlines changes the size and
  // nothing else. One file is exactly at the cap and is accepted; the other is a single byte over
  // it.
  const std::size_t cap = ljp::PlistLimits{}.maxFileBytes;
  lj::test::writeFile(dir.file("atcap.plist"), body + std::string(cap - body.size(), '\n'));
  lj::test::writeFile(dir.file("over.plist"), body + std::string(cap - body.size() + 1, '\n'));
  EXPECT_TRUE(PropertyListFile::readDictionary(dir.file("atcap.plist")));
  EXPECT_FALSE(PropertyListFile::readDictionary(dir.file("over.plist")));
  ljp::PlistLimits small;
  // The body is 47 bytes, so a cap of 46 refuses it. The cap applies to bytes already in memory
  // too, not just to files.
  small.maxFileBytes = body.size() - 1;
  EXPECT_FALSE(PropertyListFile::parseDictionary(body, nullptr, small));
}

std::string nestedXml(int containers) {
  // The dictionary is the first container, hence the loops start at 1: nestedXml(3) is a
  // dictionary holding an array that holds an empty array. Pass at least 2, or the key has no
  // value.
  std::string s = "<plist><dict><key>k</key>";
  for (int i = 1; i < containers; ++i) s += "<array>";
  for (int i = 1; i < containers; ++i) s += "</array>";
  return s + "</dict></plist>";
}

TEST_F(PlistReadTest, XmlNestingCap) {
  // The cap is inclusive and counts the root dictionary: 64 containers pass and 65 do not. The far
  // deeper inputs below could exhaust the stack of code that recursed once per level.
  EXPECT_TRUE(PropertyListFile::parseDictionary(nestedXml(64)));
  EXPECT_FALSE(PropertyListFile::parseDictionary(nestedXml(65)));
  EXPECT_FALSE(PropertyListFile::parseDictionary(nestedXml(200'000)));
  // Unclosed, as a crafted file would be.
  std::string open = "<plist>";
  for (int i = 0; i < 200'000; ++i) open += "<dict>";
  EXPECT_FALSE(PropertyListFile::parse(open));
}

// ---------------------------------------------------------------------------------------------------------
// Binary files built by hand

void appendBigEndian(std::string& out, std::uint64_t v, int size) {
  // Highest byte first: 0x0102 with size 4 gives 00 01 bytes preceded by none but zeros, that is
  // 00 00 01 02. Bits that do not fit in size bytes are dropped, and size must not exceed 8 or the
  // shift would be too wide.
  for (int i = size - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Builds an object's marker: type in the high four bits, count in the low four. The low value 15
// means that the count follows as an integer object, so 15 itself already needs the long form.
// counted(0xA, 2) is A2; counted(0x5, 500) is 5F 13 and then 500 in eight bytes.
std::string counted(std::uint8_t type, std::uint64_t count) {
  std::string out;
  if (count < 15) {
    out.push_back(static_cast<char>((type << 4) | count));
  } else {
    out.push_back(static_cast<char>((type << 4) | 0xF));
    out.push_back(static_cast<char>(0x13));
    appendBigEndian(out, count, 8);
  }
  return out;
}

// Width of an object reference in bytes. It has to match the refSize written in the trailer, and
// two bytes would be too few for the 100,001 objects of the deepest chain.
constexpr int kRef = 4;

// References are positions in the object list given to binaryPlist, not byte offsets.
std::string arrayObject(const std::vector<std::uint64_t>& refs) {
  std::string out = counted(0xA, refs.size());
  for (auto r : refs) appendBigEndian(out, r, kRef);
  return out;
}

std::string dictObject(const std::vector<std::uint64_t>& keyRefs,
                       const std::vector<std::uint64_t>& valueRefs) {
  // All key references come first, then all value references, paired by position: {1, 3} with {2,
  // 2} maps objects 1 and 3 both to object 2. The count comes from the keys alone, so both lists
  // must have the same length.
  std::string out = counted(0xD, keyRefs.size());
  for (auto r : keyRefs) appendBigEndian(out, r, kRef);
  for (auto r : valueRefs) appendBigEndian(out, r, kRef);
  return out;
}

std::string asciiObject(const std::string& s) {
  return counted(0x5, s.size()) + s;
}
std::string intObject(std::uint8_t v) {
  // The braces make a string of these two characters. Parentheses would select the constructor
  // that repeats one character, here 16 times.
  return std::string{'\x10', static_cast<char>(v)};
}

// The defaults describe a well-formed file, so a test can spoil a single field and leave the rest
// consistent.
struct Trailer {
  int offsetSize{4};
  int refSize{kRef};
  std::int64_t count{-1};  // -1: the number of objects
  std::uint64_t top{0};
  std::int64_t tableDelta{0};
};

// Lays out the header, the objects, the offset table and a 32-byte trailer: six zero bytes, two
// sizes and three eight-byte numbers. Offsets count from the start of the file, so the first
// object is at 8. Object 0 is the root unless the trailer says otherwise.
std::string binaryPlist(const std::vector<std::string>& objects, Trailer t = {}) {
  std::string out = "bplist00";
  std::vector<std::uint64_t> offsets;
  for (const auto& o : objects) {
    offsets.push_back(out.size());
    out += o;
  }
  const std::uint64_t table = out.size();
  // With an offset size of 0 the table still gets one byte per object, so the table is not empty
  // and the size field is what is wrong.
  for (auto o : offsets) appendBigEndian(out, o, t.offsetSize > 0 ? t.offsetSize : 1);
  out.append(6, '\0');
  out.push_back(static_cast<char>(t.offsetSize));
  out.push_back(static_cast<char>(t.refSize));
  appendBigEndian(out, t.count < 0 ? objects.size() : static_cast<std::uint64_t>(t.count), 8);
  appendBigEndian(out, t.top, 8);
  appendBigEndian(out, table + t.tableDelta, 8);
  return out;
}

// A root dictionary {"k": chain} whose chain is `containers - 1` arrays each holding the next.
std::string nestedBinary(int containers) {
  // Object 0 is the dictionary, 1 its key, and array i is object 2 + i, which refers to 3 + i. The
  // last array is empty and ends the chain. For containers = 3, object 2 holds object 3 and object
  // 3 holds nothing. Pass at least 2, since the dictionary refers to object 2.
  std::vector<std::string> objects{dictObject({1}, {2}), asciiObject("k")};
  const int arrays = containers - 1;
  for (int i = 0; i < arrays; ++i) {
    objects.push_back(i + 1 < arrays ? arrayObject({static_cast<std::uint64_t>(3 + i)}) : arrayObject({}));
  }
  return binaryPlist(objects);
}

TEST_F(PlistReadTest, BinaryHandBuiltIsRead) {
  const auto d =
      PropertyListFile::parseDictionary(binaryPlist({dictObject({1}, {2}), asciiObject("a"), intObject(5)}));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->get(u"a")->intValue(), 5);

  // Forms that Python does not write: a single-precision real, UTF-16 keys, one of them ill-formed.
  const std::string realObject("\x22\x40\x20\x00\x00", 5);  // 2.5f
  // The length is given because the bytes contain a NUL, at which a plain C string would end. 0x61
  // marks a string of one UTF-16 unit.
  const std::string utf16Key("\x61\x00\xE9", 3);            // "é"
  const std::string loneSurrogate("\x61\xD8\x00", 3);
  // Both keys refer to the same real, object 2, so this also covers a value shared by two entries.
  const auto e = PropertyListFile::parseDictionary(
      binaryPlist({dictObject({1, 3}, {2, 2}), utf16Key, realObject, loneSurrogate}));
  ASSERT_TRUE(e);
  // The lone surrogate neither gets the file refused nor loses its entry.
  EXPECT_EQ(e->size(), 2u);
  ASSERT_TRUE(e->get(u"\u00e9"));
  EXPECT_EQ(*e->get(u"\u00e9")->as<double>(), 2.5);

  // A NUL inside a key would trip the parser.
  EXPECT_FALSE(PropertyListFile::parseDictionary(
      binaryPlist({dictObject({1}, {2}), asciiObject(std::string("a\0b", 3)), intObject(1)})));
  // The same file is accepted with an underscore in the key, so the refusal that follows can only
  // come from the NUL put in its place.
  const std::string xml = "<plist><dict><key>a_b</key><true/></dict></plist>";
  EXPECT_TRUE(PropertyListFile::parseDictionary(xml));
  EXPECT_FALSE(PropertyListFile::parseDictionary(std::string(xml).replace(xml.find('_'), 1, 1, '\0')));
}

TEST_F(PlistReadTest, BinaryNestingCap) {
  EXPECT_TRUE(PropertyListFile::parseDictionary(nestedBinary(64)));
  EXPECT_FALSE(PropertyListFile::parseDictionary(nestedBinary(65)));
  // Each array takes five bytes and its offset four, about 900 KB in all.
  const std::string chain = nestedBinary(100'000);
  ASSERT_LT(chain.size(), ljp::PlistLimits{}.maxFileBytes);  // refused for its depth, not its size
  EXPECT_FALSE(PropertyListFile::parseDictionary(chain));
}

// `levels` arrays, each holding the next one twice: 2^(levels+1) - 1 nodes once the references are expanded.
std::string doublingBinary(int levels) {
  std::vector<std::string> objects;
  for (int i = 0; i < levels; ++i) {
    const auto next = static_cast<std::uint64_t>(i + 1);
    objects.push_back(arrayObject({next, next}));
  }
  // The one leaf is reached 2^levels times. With 10 levels that is 1024 visits to it plus 1023 to
  // arrays, 2047 nodes in all.
  objects.push_back(intObject(1));
  return binaryPlist(objects);
}

TEST_F(PlistReadTest, SharedReferencesCountEachTimeTheyAreReached) {
  // 41 objects in under 1000 bytes expand to 2^41 - 1 nodes, so the count must give up at its
  // limit; following every reference to the end would take far too long.
  const std::string bomb = doublingBinary(40);
  EXPECT_LT(bomb.size(), 1000u);
  EXPECT_FALSE(PropertyListFile::parse(bomb));

  // 2047 nodes: shared references are fine within the bound, and the bound is exact.
  const std::string modest = doublingBinary(10);
  const auto value = PropertyListFile::parse(modest);
  ASSERT_TRUE(value);
  const auto* top = value->as<ljp::PlistArray>();
  ASSERT_TRUE(top);
  EXPECT_EQ(top->size(), 2u);
  ljp::PlistLimits limits;
  limits.maxNodes = 2047;
  EXPECT_TRUE(PropertyListFile::parse(modest, nullptr, limits));
  limits.maxNodes = 2046;
  EXPECT_FALSE(PropertyListFile::parse(modest, nullptr, limits));
}

TEST_F(PlistReadTest, MalformedBinaryTablesAreRefused) {
  const std::vector<std::string> valid{dictObject({1}, {2}), asciiObject("a"), intObject(5)};
  // Shows that the unspoiled objects are readable, so the cases that alter one trailer field are
  // refused for that field. With three objects, for example, a top of 3 is the first index out of
  // range.
  ASSERT_TRUE(PropertyListFile::parseDictionary(binaryPlist(valid)));
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"cycle", binaryPlist({arrayObject({0})})},
      {"cycle through a dictionary", binaryPlist({dictObject({1}, {2}), asciiObject("a"), arrayObject({0})})},
      {"reference out of range", binaryPlist({arrayObject({7})})},
      {"key that is not a string", binaryPlist({dictObject({1}, {2}), intObject(1), intObject(2)})},
      {"offset size 0", binaryPlist(valid, {.offsetSize = 0})},
      {"reference size 9", binaryPlist(valid, {.refSize = 9})},
      {"top object out of range", binaryPlist(valid, {.top = 3})},
      {"no objects", binaryPlist(valid, {.count = 0})},
      {"more objects than the table holds", binaryPlist(valid, {.count = 1'000'000'000'000})},
      {"table past the end", binaryPlist(valid, {.tableDelta = 100})},
      {"table inside the header", binaryPlist(valid, {.tableDelta = -100})},
      {"array longer than the file", binaryPlist({counted(0xA, 1'000'000)})},
      {"string longer than the file",
       binaryPlist({dictObject({1}, {2}), asciiObject("a"), counted(0x5, 500)})},
      {"unknown object type", binaryPlist({std::string("\x70", 1)})},
      {"only the header", "bplist00"},
  };
  // Uses parse rather than parseDictionary: several of these roots are arrays, which
  // parseDictionary would refuse for their kind alone and so hide a missing check.
  for (const auto& c : cases) EXPECT_FALSE(PropertyListFile::parse(c.bytes)) << c.what;
}

TEST_F(PlistReadTest, TruncatedFilesAreRefused) {
  PlistDictionary d = sample();
  for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
    const auto bytes = PropertyListFile::serialize(PlistValue(PlistValue::Storage{d}), format);
    ASSERT_TRUE(bytes);
    const std::size_t end = bytes->rfind("</plist>");  // past it, only white space is left to cut
    for (std::size_t length = 0; length < bytes->size(); ++length) {
      // An XML file is complete once the eight characters of the closing tag are there. A binary
      // one is incomplete at every cut, as its trailer comes last. The format is tested first
      // because a failed search gives npos, and npos + 8 wraps round to 7.
      const bool whole = format == PlistFormat::Xml && length >= end + 8;
      EXPECT_EQ(PropertyListFile::parseDictionary(bytes->substr(0, length)).has_value(), whole)
          << (format == PlistFormat::Xml ? "xml" : "binary") << " cut at " << length;
    }
  }
}

TEST_F(PlistReadTest, GarbageNeverCrashes) {
  // The seed is fixed and the generator's raw output is used without a distribution, so a failing
  // round can be repeated.
  std::mt19937 random(20240611);
  const auto valid =
      PropertyListFile::serialize(PlistValue(PlistValue::Storage{sample()}), PlistFormat::Binary);
  const auto validXml =
      PropertyListFile::serialize(PlistValue(PlistValue::Storage{sample()}), PlistFormat::Xml);
  ASSERT_TRUE(valid && validXml);
  const std::string prefixes[] = {"", "bplist00", "<plist>", "<?xml "};
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    // Every third round starts from a valid file, in turn XML (round 2) and binary (round 5). The
    // others are random bytes.
    if (round % 3 == 2) {
      // A valid file with a few bytes changed: gets deep into both the checks and the parser.
      bytes = round % 2 ? *valid : *validXml;
      // One to four writes. Two may hit the same byte, or a write may store the value already
      // there, so the file can come out unchanged.
      for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips) {
        bytes[random() % bytes.size()] = static_cast<char>(random());
      }
    } else {
      // The prefixes let some of the random input look like a known form at its start; up to 299
      // random bytes follow.
      bytes = prefixes[random() % 4];
      for (int n = static_cast<int>(random() % 300); n > 0; --n) bytes.push_back(static_cast<char>(random()));
    }
    // Either answer is fine for a single input. What each round tests is that parse returns at
    // all.
    if (PropertyListFile::parse(bytes)) ++accepted;
  }
  EXPECT_GT(accepted, 0);  // some changed bytes fall in string contents, which stay readable
}

}  // namespace
