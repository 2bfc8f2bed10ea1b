// How a changed store is written back: an XML store by splicing only the changed entries where the scan is
// certain, otherwise whole; always in a form that carries every value exactly, at a size the reader takes.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "platform/store/PlistBounds.h"
#include "platform/store/PlistValue.h"

namespace ljp {

class StoreWriter {
 public:
  struct Result {
    // EINVAL: some value would not survive; EFBIG: the reader would refuse the result; else the system's.
    std::error_code error;
    std::string note;  // what a successful write changed beyond the values, such as the store's form
    // Why the write failed, in a few words.
    std::string problem() const;
    std::string why;  // set where the error alone does not say it
  };

  // Writes `after` to `path`. `original` holds the store's bytes as read (empty for a new store or one kept
  // aside), in `format`; `altered` says that the reader passed some value of it on altered; `before` is what
  // it read.
  static Result write(const std::string& path, std::string_view original, PlistFormat format, bool altered,
                      const PlistDictionary& before, const PlistDictionary& after,
                      const PlistLimits& limits = {});
};

}  // namespace ljp
