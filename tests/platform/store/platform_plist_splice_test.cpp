// Splicing an XML store: only the changed top-level entries' bytes change, whatever markup surrounds them,
// and a store the scan cannot follow for certain is left to the whole rewrite.
#include <gtest/gtest.h>

#include "platform/store/PlistXmlSplice.h"
#include "platform/store/PropertyList.h"

namespace {

using ljp::PlistXmlSplice;

// The value spliced in is finished XML text, not a parsed value. It holds exactly one element,
// which lets the reader tell it from the empty array it replaces.
const std::string kRecents = "<array><string>b</string></array>";

class PlistSpliceTest : public ::testing::Test {
 protected:
  // Runs both stages, scan and then apply, and folds a refusal by either into nullopt. Comparing
  // the result with a string therefore fails on a refusal instead of reading an empty optional.
  static std::optional<std::string> setRecents(const std::string& xml) {
    const auto splice = PlistXmlSplice::scan(xml);
    if (!splice) return std::nullopt;
    return splice->apply({{"LJRecents", kRecents}});
  }
};

TEST_F(PlistSpliceTest, OnlyTheChangedEntryChanges) {
  // The rows pair a whole input with the whole expected output, so any stray byte shows. In the
  // row with references, &#82; is R, so LJ&#82;e<![CDATA[cen]]>ts reads as LJRecents: the key is
  // matched by its decoded text, yet its own spelling is kept. In the row with a document type,
  // the quoted "x>.dtd" holds a > that does not end the declaration, and the LJRecents inside d
  // stays as it was because only top-level entries count.
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"replaced", "<plist><dict><key>LJRecents</key><array/><key>x</key><true/></dict></plist>",
       "<plist><dict><key>LJRecents</key>" + kRecents + "<key>x</key><true/></dict></plist>"},
      {"added last", "<plist><dict><key>x</key><true/></dict></plist>",
       "<plist><dict><key>x</key><true/><key>LJRecents</key>" + kRecents + "</dict></plist>"},
      {"added to an empty dictionary", "<plist><dict/></plist>",
       "<plist><dict><key>LJRecents</key>" + kRecents + "</dict></plist>"},
      {"a dictionary at the root", "<dict></dict>", "<dict><key>LJRecents</key>" + kRecents + "</dict>"},
      {"a key written with references and CDATA",
       "<plist><dict><key>LJ&#82;e<![CDATA[cen]]>ts</key><array>\n<string>a</string></array></dict></plist>",
       "<plist><dict><key>LJ&#82;e<![CDATA[cen]]>ts</key>" + kRecents + "</dict></plist>"},
      {"comments, instructions and a document type kept",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"x>.dtd\">"
       "<!-- a --><plist version='1.0'><dict><!-- b --><key>LJRecents</key><!-- c --><?pi x?>"
       "<string>old</string><key>d</key><dict><key>LJRecents</key><string>inner</string></dict></dict>"
       "</plist><!-- e -->\n",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"x>.dtd\">"
       "<!-- a --><plist version='1.0'><dict><!-- b --><key>LJRecents</key><!-- c --><?pi x?>" +
           kRecents +
           "<key>d</key><dict><key>LJRecents</key><string>inner</string></dict></dict></plist><!-- e -->\n"},
      {"markup inside a value stepped over",
       "<plist><dict><key>s</key><string>a<![CDATA[</dict>]]><!-- </dict> --></string>"
       "<key>LJRecents</key><array><array/><dict><key>k</key><array></array></dict></array></dict></plist>",
       "<plist><dict><key>s</key><string>a<![CDATA[</dict>]]><!-- </dict> --></string>"
       "<key>LJRecents</key>" +
           kRecents + "</dict></plist>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(setRecents(c.before), c.after) << c.name;
    // The reader agrees that the recents are what was written, and nothing else changed.
    auto read = ljp::PropertyListFile::parseDictionary(c.after);
    // Stops before the lookup below, which would otherwise dereference an empty result.
    ASSERT_TRUE(read) << c.name;
    EXPECT_EQ(read->get(u"LJRecents")->as<ljp::PlistArray>()->size(), 1u) << c.name;
  }
}

TEST_F(PlistSpliceTest, TheStoresLayoutIsFollowed) {
  // The string's own line break and two spaces look just like the layout around them, but they are
  // content and have to come through unchanged.
  const std::string indented =
      "<plist version=\"1.0\">\n<dict>\n  <key>x</key>\n  <string>a\n  b</string>\n</dict>\n</plist>\n";
  const auto splice = PlistXmlSplice::scan(indented);
  ASSERT_TRUE(splice);
  EXPECT_TRUE(splice->indented());
  EXPECT_EQ(splice->indent(), "  ");
  // The store's indent goes in after a line break between tags: "\n\t<string>" becomes "\n
  // \t<string>" and "\n</array>" becomes "\n  </array>". The break before </string> belongs to the
  // text, so nothing is added there.
  const std::string value =
      PlistXmlSplice::layout("<array>\n\t<string>a\n\t</string>\n</array>", &splice->indent());
  EXPECT_EQ(value, "<array>\n  \t<string>a\n\t</string>\n  </array>") << "text inside a string is content";
  // The new key and its value each start on a line of their own with the store's indent. The line
  // break already standing before </dict> is kept and closes the dictionary as before.
  EXPECT_EQ(splice->apply({{"LJRecents", value}}),
            "<plist version=\"1.0\">\n<dict>\n  <key>x</key>\n  <string>a\n  b</string>\n  "
            "<key>LJRecents</key>\n  " +
                value + "\n</dict>\n</plist>\n");
  // A change to nullopt removes the entry together with the white space before its key and value,
  // so no blank line is left. LJRecents is absent from the result because apply works from the
  // scanned text, not from the outcome of an earlier apply.
  EXPECT_EQ(splice->apply({{"x", std::nullopt}}), "<plist version=\"1.0\">\n<dict>\n</dict>\n</plist>\n");

  // The line break after </plist> lies outside the dictionary and does not make the store an
  // indented one.
  EXPECT_FALSE(PlistXmlSplice::scan("<plist><dict><key>x</key><true/></dict></plist>\n")->indented());
  // With no indent given, white space between tags is dropped, but the single space inside the
  // string is content and stays.
  EXPECT_EQ(PlistXmlSplice::layout("<array>\n\t<string> </string>\n</array>", nullptr),
            "<array><string> </string></array>");
}

TEST_F(PlistSpliceTest, AnythingTheScanCannotFollowIsInDoubt) {
  // In these inputs a wrong guess could change the wrong bytes, so scan has to give up. For
  // example, XML ends an instruction at the first ?>, quoted or not; in <?pi "?>"?> a reader that
  // respects quotes would end it later. Likewise a parser turns a bare \r into \n, so the key it
  // reports differs from the bytes in the file.
  const char* doubtful[] = {
      "<plist><array/></plist>",                                                   // not a dictionary
      "<plist><dict><key>a</key></dict></plist>",                                  // a key without a value
      "<plist><dict><integer>1</integer></dict></plist>",                          // a value without a key
      "<plist><dict>text<key>a</key><true/></dict></plist>",                       // text among entries
      "<plist><dict><key>a</key><true/></dict><dict/></plist>",                    // a second root value
      "<!DOCTYPE plist [<!ENTITY e 'x'>]><plist><dict/></plist>",                  // an internal subset
      "<plist><dict><key>a&e;</key><true/></dict></plist>",                        // an unknown entity
      "<plist><dict><key>a</key><array><string></array></string></dict></plist>",  // tags that do not match
      "<plist><dict><!-- open <key>a</key><true/></dict></plist>",                 // an unterminated comment
      "<plist><dict><key>a\rb</key><true/></dict></plist>",  // a line end the parser turns
      "<?pi \"?>\"?><plist><dict/></plist>",                 // where readers differ
      "<plist><dict/></plist>trailing",
  };
  for (const char* xml : doubtful) EXPECT_FALSE(PlistXmlSplice::scan(xml)) << xml;

  // A changed key present twice: which one the reader keeps is not for the splice to guess.
  const auto twice = PlistXmlSplice::scan(
      "<plist><dict><key>LJRecents</key><array/><key>LJRecents</key><array/></dict></plist>");
  // A doubled key does not spoil the scan as a whole. The doubt arises in apply, and only when the
  // doubled key is the one to be changed; adding "other" leaves both copies alone and succeeds.
  ASSERT_TRUE(twice);
  EXPECT_FALSE(twice->apply({{"LJRecents", kRecents}}));
  EXPECT_TRUE(twice->apply({{"other", kRecents}}));
}

}  // namespace
