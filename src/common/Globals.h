// The two process-wide settings: false at process start, changed only when the preferences hold their key.
#pragma once

// The white theme (and the light blur) is in force.
extern bool globalWhiteTheme;
// Application entries show identifiers instead of display names.
extern bool globalShowBundleIdentifiers;
