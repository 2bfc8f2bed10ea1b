/*
 * Lower-cases both names on every comparison, so "Mail" and "mail" compare Same.
 */
#include "common/LJApp.h"

#include "common/Text.h"

ComparisonResult LJApp::compare(const LJApp& other) const {
  return compareStrings(lj::toLower(displayName_), lj::toLower(other.displayName_));
}
