/*
 * Answers whether an application identifier is on a fixed list. The list is one constant array,
 * which callers can walk through hiddenIdentifiers, and isHiddenIdentifier copies its views into a
 * hash set on the first lookup, so later lookups need no scan. Both hold views rather than
 * strings, which works because the characters are literals that live as long as the program.
 */
#include "view/HiddenIdentifiers.h"

#include <unordered_set>

namespace lj {

const std::array<std::u16string_view, kHiddenIdentifierCount>& hiddenIdentifiers() {
  // The array takes its length from the rows themselves, which is what lets the assertion below
  // compare it with the declared count. Had the length been written out here, a missing row would
  // silently become an empty view. Adding or removing a row therefore means changing
  // kHiddenIdentifierCount in the header too. A row entered twice still counts as two, so the
  // assertion does not notice it.
  static constexpr auto rows = std::to_array<std::u16string_view>({
      u"com.apple.AccountAuthenticationDialog",
      u"com.apple.AdPlatformsDiagnostics",
      u"com.apple.AdSheet",
      u"com.apple.AdSheetPad",
      u"com.apple.AdSheetPhone",
      u"com.apple.appleaccount.AACredentialRecoveryDialog",
      u"com.apple.appleseed.FeedbackAssistant",
      u"com.apple.AskPermissionUI",
      u"com.apple.AXUIViewService",
      u"com.apple.carkit.DNDBuddy",
      u"com.apple.CheckerBoard",
      u"com.apple.CloudKit.ShareBear",
      u"com.apple.CompassCalibrationViewService",
      u"com.apple.Copilot",
      u"com.apple.CoreAuthUI",
      u"com.apple.CTCarrierSpaceAuth",
      u"com.apple.DataActivation",
      u"com.apple.datadetectors.DDActionsService",
      u"com.apple.DemoApp",
      u"com.apple.Diagnostics",
      u"com.apple.Diagnostics.Mitosis",
      u"com.apple.DiagnosticsService",
      u"com.apple.FacebookAccountMigrationDialog",
      u"com.apple.family",
      u"com.apple.fieldtest",
      u"com.apple.FTMInternal",
      u"com.apple.gamecenter.GameCenterUIService",
      u"com.apple.GameController",
      u"com.apple.GameController2",
      u"com.apple.HealthPrivacyService",
      u"com.apple.Home.HomeUIService",
      u"com.apple.iad.iAdOptOut",
      u"com.apple.InCallService",
      u"com.apple.ios.StoreKitUIService",
      u"com.apple.iosdiagnostics",
      u"com.apple.iphoneos.iPodOut",
      u"com.apple.Magnifier",
      u"com.apple.MailCompositionService",
      u"com.apple.managedconfiguration.MDMRemoteAlertService",
      u"com.apple.MobileReplayer",
      u"com.apple.mobilesms.compose",
      u"com.apple.mobilesms.notification",
      u"com.apple.MobileStore",
      u"com.apple.MusicUIService",
      u"com.apple.PassbookUIService",
      u"com.apple.PhotosViewService",
      u"com.apple.PreBoard",
      u"com.apple.PrintKit.Print-Center",
      u"com.apple.purplebuddy",
      u"com.apple.quicklook.quicklookd",
      u"com.apple.SafariViewService",
      u"com.apple.ScreenSharingViewService",
      u"com.apple.ScreenshotServicesService",
      u"com.apple.ServerDocuments",
      u"com.apple.share",
      u"com.apple.SharedWebCredentialViewService",
      u"com.apple.SharingViewService",
      u"com.apple.ShoeboxUIService",
      u"com.apple.sidecar.camera",
      u"com.apple.SIMSetupUIService",
      u"com.apple.SiriViewService",
      u"com.apple.social.remoteui.SocialUIService",
      u"com.apple.social.SLGoogleAuth",
      u"com.apple.social.SLYahooAuth",
      u"com.apple.springboard",
      u"com.apple.StoreDemoViewService",
      u"com.apple.susuiservice",
      u"com.apple.TencentWeiboAccountMigrationDialog",
      u"com.apple.TextInput.kbd",
      u"com.apple.TrustMe",
      u"com.apple.uikit.PrintStatus",
      u"com.apple.VSViewService",
      u"com.apple.WatchListViewService",
      u"com.apple.webapp",
      u"com.apple.webapp1",
      u"com.apple.WebContentFilter.remoteUI.WebContentAnalysisUI",
      u"com.apple.WebSheet",
      u"com.apple.WebViewService",
      u"com.apple.WLAccessService",
      kSafeModeApplicationIdentifier,
  });
  // Catches a row lost or added by an edit with a clearer message than the return type would.
  static_assert(rows.size() == kHiddenIdentifierCount);
  // The array has static storage, so the reference stays valid for callers that keep it.
  return rows;
}

bool isHiddenIdentifier(std::u16string_view identifier) {
  // Built once, on the first call, and only read afterwards; the language makes that first
  // initialization happen once even when threads race to it. Equal rows would collapse into one
  // entry, which changes no answer.
  static const std::unordered_set<std::u16string_view> table(hiddenIdentifiers().begin(),
                                                             hiddenIdentifiers().end());
  // The whole string has to match, never a prefix: com.apple.webapp1 is found because it has a row
  // of its own, not because com.apple.webapp is listed.
  return table.contains(identifier);
}

}  // namespace lj
