/*
 * Turns property-list bytes into a value tree and a value tree into a file. The reading functions
 * all end in loadBytes, which checks the bounds, parses and then tests the root; those that take a
 * path go through load first, which maps system errors to a PlistProblem. Writing runs the
 * serialized bytes back through loadBytes and compares the two trees before AtomicFile is asked to
 * replace anything.
 */
#include "platform/store/PropertyList.h"

#include <cerrno>
#include <mutex>

#include "platform/store/AtomicFile.h"
#include "platform/store/PlistBridge.h"
#include "platform/store/PlistXmlSplice.h"

namespace ljp {

namespace {

// A byte-order mark may open an XML document; libplist does not expect one.
std::string_view withoutByteOrderMark(std::string_view bytes) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (bytes.substr(0, kMark.size()) == kMark) bytes.remove_prefix(kMark.size());
  return bytes;
}

PlistRead failed(PlistProblem problem, std::error_code error = {}) {
  PlistRead read;
  read.problem = problem;
  read.error = error;
  return read;
}

}  // namespace

// The numbers quoted come from `limits`, not from the read itself, so pass the limits the read was
// made with; otherwise a file refused at one bound is reported with another.
std::string PlistRead::message(const std::string& path, const PlistLimits& limits) const {
  switch (problem) {
    case PlistProblem::None:
      return path + " is readable";
    case PlistProblem::Missing:
      return path + " does not exist";
    case PlistProblem::Unreadable:
      return "cannot read " + path + ": " + error.message();
    case PlistProblem::TooLarge:
      return path + " is too large (over " + std::to_string(limits.maxFileBytes) + " bytes)";
    case PlistProblem::TooDeep:
      return path + " is nested too deep (over " + std::to_string(limits.maxDepth) + " levels)";
    case PlistProblem::TooManyNodes:
      return path + " holds too many values (over " + std::to_string(limits.maxNodes) + ")";
    case PlistProblem::Malformed:
      return path + " is damaged: not a property list";
    default:
      return path + " is " + PlistBounds::describe(problem);
  }
}

PlistRead PropertyListFile::loadBytes(std::string_view bytes, bool dictionary, const PlistLimits& limits) {
  // Binary data is told apart before the mark is looked for, so only text can lose its first three
  // bytes.
  const bool binary = PlistBounds::isBinary(bytes);
  if (!binary) bytes = withoutByteOrderMark(bytes);
  bool altered = false;
  // The bounds come before the parser, so a document that fails them is never parsed. The same
  // pass fills `altered`, which a caller needs before writing a file back from the parsed values.
  if (const PlistProblem problem = PlistBounds::check(bytes, limits, &altered); problem != PlistProblem::None)
    return failed(problem);
  PlistRead read;
  read.altered = altered;
  read.format = binary ? PlistFormat::Binary : PlistFormat::Xml;
  read.root = PlistBridge::parse(bytes, read.format);
  if (!read.root) return failed(PlistProblem::Malformed);
  if (dictionary && !read.root->as<PlistDictionary>()) return failed(PlistProblem::NotDictionary);
  return read;
}

PlistRead PropertyListFile::load(const std::string& path, bool dictionary, const PlistLimits& limits,
                                 std::string* bytesRead) {
  std::string own;
  // The caller's buffer keeps the file's bytes in full: loadBytes drops a byte-order mark from its
  // own view only, so a text edit of these bytes still carries the mark.
  std::string& bytes = bytesRead ? *bytesRead : own;
  if (const auto error = AtomicFile::read(path, limits.maxFileBytes, bytes)) {
    switch (error.value()) {
      case ENOENT:
        return failed(PlistProblem::Missing, error);
      case EINVAL:
        return failed(PlistProblem::NotRegularFile, error);
      case EFBIG:
        return failed(PlistProblem::TooLarge, error);
      default:
        return failed(PlistProblem::Unreadable, error);
    }
  }
  return loadBytes(bytes, dictionary, limits);
}

// A failed read carries no root, so a null result is the only sign of failure here, and `format`
// then keeps its earlier value.
PlistPtr PropertyListFile::parse(const std::string& bytes, PlistFormat* format, const PlistLimits& limits) {
  PlistRead read = loadBytes(bytes, false, limits);
  if (read.ok() && format) *format = read.format;
  return read.root;
}

std::optional<PlistDictionary> PropertyListFile::parseDictionary(const std::string& bytes,
                                                                 PlistFormat* format,
                                                                 const PlistLimits& limits) {
  PlistRead read = loadBytes(bytes, true, limits);
  if (!read.ok()) return std::nullopt;
  if (format) *format = read.format;
  return *read.root->as<PlistDictionary>();
}

PlistPtr PropertyListFile::read(const std::string& path, PlistFormat* format, const PlistLimits& limits) {
  PlistRead read = load(path, false, limits);
  if (read.ok() && format) *format = read.format;
  return read.root;
}

std::optional<PlistDictionary> PropertyListFile::readDictionary(const std::string& path, PlistFormat* format,
                                                                const PlistLimits& limits) {
  PlistRead read = load(path, true, limits);
  if (!read.ok()) return std::nullopt;
  if (format) *format = read.format;
  return *read.root->as<PlistDictionary>();
}

std::optional<std::string> PropertyListFile::serialize(const PlistValue& root, PlistFormat format) {
  return PlistBridge::serialize(root, format);
}

std::error_code PropertyListFile::write(const std::string& path, const PlistValue& root, PlistFormat format,
                                        const PlistLimits& limits, bool compact) {
  auto bytes = serialize(root, format);
  if (!bytes) return {EINVAL, std::generic_category()};
  // A value the writer would alter (libplist keeps dates in whole seconds in the XML form, for one) is
  // refused rather than written changed.
  const PlistRead again = loadBytes(*bytes, false, {1u << 31, limits.maxDepth, ~std::size_t{0}});
  // The second reading keeps the caller's depth limit but much wider values for the other two, so
  // a tree nested too deep ends here as EINVAL, while one that is merely too large gets as far as
  // the EFBIG check below.
  if (!again.ok() || !(*again.root == root)) return {EINVAL, std::generic_category()};
  // What is written must be read back: a file the reader would refuse is as good as lost. The indented XML
  // form can outgrow the size bound where the same values written compactly do not.
  if (format == PlistFormat::Xml && compact) bytes = PlistXmlSplice::layout(*bytes, nullptr);
  PlistProblem problem = PlistBounds::check(*bytes, limits);
  // With a bound of 1000 bytes, XML that takes 1200 indented and 900 compact fails the first
  // check, is laid out again without indentation, passes the second and is written.
  if (problem == PlistProblem::TooLarge && format == PlistFormat::Xml && !compact) {
    bytes = PlistXmlSplice::layout(*bytes, nullptr);
    problem = PlistBounds::check(*bytes, limits);
  }
  if (problem != PlistProblem::None) return {EFBIG, std::generic_category()};
  return AtomicFile::write(path, *bytes);
}

void PropertyListFile::injectWriteFailureForTesting(std::string step) {
  if (step.empty()) {
    AtomicFile::setStepHookForTesting(nullptr);
    return;
  }
  // The hook outlives this call, so it holds its own copy of the step name. A failing write step
  // reports a full disk (ENOSPC), the other steps an I/O error (EIO).
  AtomicFile::setStepHookForTesting([step](AtomicFile::Step at) -> std::error_code {
    if (step != AtomicFile::stepName(at)) return {};
    return {at == AtomicFile::Step::Write ? ENOSPC : EIO, std::generic_category()};
  });
}

}  // namespace ljp
