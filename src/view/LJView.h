// The overlay's root view: the letter strip, the sublist, the favourites and recents panels, the cursor and
// the close button; its settings, background, theme and layout, the filing of applications under index
// letters, the gesture, and the keyboard.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/LJApp.h"
#include "common/LJLauncherDelegate.h"
#include "common/LetterIndex.h"
#include "list/LJList.h"
#include "platform/store/PlistValue.h"
#include "platform/toolkit/KeyPress.h"
#include "platform/toolkit/Label.h"
#include "platform/toolkit/Touch.h"
#include "platform/toolkit/View.h"
#include "view/LJSideMode.h"

class LJView : public ljp::View {
 public:
  // The built view (`initWithFrame:`), or nullptr when the toolkit gives nothing.
  static std::shared_ptr<LJView> create(ljp::Rect frame);
  explicit LJView(ljp::Rect frame) : ljp::View(frame) {}

  const char* className() const override { return "LJView"; }

  // Preferences (LJViewPreferences.cpp).
  void loadPreferences();
  void setUseLegacyBlur(bool v) { useLegacyBlur_ = v; }
  void setUseLightBlur(bool v) { useLightBlur_ = v; }
  void setUseAnimation(bool v) { useAnimation_ = v; }
  void setGroupNonStandardLetters(bool v) { groupNonStandardLetters_ = v; }
  // Files the strip by a locale's alphabet (null: by first character), as the setting `letterIndex` asks;
  // `setting` is the stored value it came from. Before anything is filed.
  void setLetterIndex(std::shared_ptr<const lj::LetterIndex> index, std::u16string setting = {});

  // Assembly, theme and background (LJView.cpp).
  void setupColors();
  void setupBackground();
  bool shouldAnimateIn() const { return useAnimation_; }
  const std::shared_ptr<LJList>& tmpAlphabetslist() const { return alphabetPanel_; }
  bool shouldGroupAccessibilityChildren() const { return true; }

  // Layout (LJViewLayout.cpp).
  void figureOutHeights();
  void updateLayoutLeftOrRight();
  void setFavouritesLayoutMode(std::int32_t mode);
  void setRecentsLayoutMode(std::int32_t mode);
  void setFavouritesHidden(bool hidden);
  void setRecentsHidden(bool hidden);
  void setSideMode(std::int32_t side);

  // Filing applications (LJViewInsertion.cpp).
  void addApp(const LJAppPtr& app);
  void addFavourite(const LJAppPtr& app);
  void addRecent(const LJAppPtr& app);
  void sort();
  void ADD_RANDOM_APPS();
  // The title under which the strip files an application with that display name, by the alphabet in use.
  std::u16string indexLetterFor(const std::u16string& displayName) const;
  // The letters the user chose for applications (identifier to one letter, checked), which win over both
  // filings. Before anything is filed.
  void setLetterOverrides(std::map<std::u16string, std::u16string> letters) {
    letterOverrides_ = std::move(letters);
  }
  const std::map<std::u16string, std::u16string>& letterOverrides() const { return letterOverrides_; }

  // The gesture (LJViewTouch.cpp).
  void touchesBegan(const ljp::TouchSet& touches, const ljp::Event& event) override;
  void touchesMoved(const ljp::TouchSet& touches, const ljp::Event& event) override;
  void touchesEnded(const ljp::TouchSet& touches, const ljp::Event& event) override;
  void touchesCancelled(const ljp::TouchSet& touches, const ljp::Event& event) override;
  void touchesMovedAtPoint(ljp::Point p, const std::shared_ptr<ljp::Touch>& touch);
  void collapse();

  // The keyboard (LJViewKeys.cpp). A letter or digit opens its letter's list as a touch on the letter does,
  // further characters narrow it and Backspace widens it again; Down and Up move a highlight through that
  // list, then the favourites and the recents; Enter releases on the highlighted entry as a lift on it does;
  // Escape closes. A touch or a move starts the keyboard afresh.
  bool canBecomeFirstResponder() const override { return true; }
  bool keyPressed(const ljp::KeyPress& press) override;
  // What was typed since a letter was opened by the keyboard; empty when nothing was.
  const std::u16string& typedText() const { return typed_; }

  // Properties.
  bool needsToReAddAllApps() const { return needsToReAddAllApps_; }
  void setNeedsToReAddAllApps(bool v) { needsToReAddAllApps_ = v; }
  bool isLayoutLeft() const { return isLayoutLeft_; }
  void setIsLayoutLeft(bool v) { isLayoutLeft_ = v; }
  bool groupNonStandardLetters() const { return groupNonStandardLetters_; }
  const std::shared_ptr<const lj::LetterIndex>& letterIndex() const { return letterIndex_; }
  const std::u16string& letterIndexSetting() const { return letterIndexSetting_; }
  bool useLegacyBlur() const { return useLegacyBlur_; }
  bool useLightBlur() const { return useLightBlur_; }
  bool useAnimation() const { return useAnimation_; }
  const std::shared_ptr<LJList>& alphabetPanel() const { return alphabetPanel_; }
  const std::shared_ptr<LJList>& alphabetPanelSublist() const { return alphabetPanelSublist_; }
  const std::shared_ptr<LJList>& favouritesPanel() const { return favouritesPanel_; }
  const std::shared_ptr<LJList>& recentPanel() const { return recentPanel_; }
  void setRecentPanel(std::shared_ptr<LJList> panel) { recentPanel_ = std::move(panel); }
  const std::shared_ptr<ljp::View>& cursor() const { return cursor_; }
  void setCursor(std::shared_ptr<ljp::View> cursor) { cursor_ = std::move(cursor); }
  const std::shared_ptr<ljp::Label>& closeButton() const { return closeButton_; }
  void setCloseButton(std::shared_ptr<ljp::Label> button) { closeButton_ = std::move(button); }
  std::int32_t side() const { return side_; }
  float panelTopBottomOffset() const { return panelTopBottomOffset_; }
  float panelOffsets() const { return panelOffsets_; }
  float panelWidths() const { return panelWidths_; }
  float panelHeights() const { return panelHeights_; }
  // The delegate that shows this view; the close button and a release outside the lists close through it.
  std::shared_ptr<LJLauncherDelegate> controller() const { return controller_.lock(); }
  void setController(const std::shared_ptr<LJLauncherDelegate>& controller) { controller_ = controller; }

  bool perform(std::string_view selector, const std::vector<std::u16string>& args) override;
  void describe(ljp::Description& out) const override;

 private:
  // Where the keyboard's highlight is: an entry of the list the keyboard opened (shown in the sublist), of
  // the favourites panel or of the recents panel, by index.
  enum class KeyFocus { None, OpenList, Favourites, Recents };

  bool initialize();
  // Takes the stored `letterIndex` value; a bad one leaves the filing by first character, with one log line.
  void useLetterIndexSetting(const ljp::PlistValue& value);
  // The move at `p` in this view's space; each list under it is told `pointInList` of itself.
  void moveAtPoint(ljp::Point p, const std::function<ljp::Point(const LJList&)>& pointInList);
  // The release handed to one list, at a point in its own space.
  void releaseInList(const std::shared_ptr<LJList>& list, ljp::Point inList);

  bool typeCharacters(const std::u16string& characters);
  bool eraseTypedCharacter();
  bool moveKeyHighlight(int step);
  bool releaseKeyHighlight();
  void forgetKeys();
  std::shared_ptr<LJPanel> letterForTyped() const;
  std::vector<LJAppPtr> keyListApps(const LJPanel& letter) const;
  bool openKeyList();
  bool highlightKeyEntry(KeyFocus focus, std::size_t index);
  std::shared_ptr<LJList> listFor(KeyFocus focus) const;

  bool needsToReAddAllApps_{false};
  bool isLayoutLeft_{true};
  bool groupNonStandardLetters_{false};
  bool useLegacyBlur_{false};
  bool useLightBlur_{false};
  bool useAnimation_{false};
  std::shared_ptr<const lj::LetterIndex> letterIndex_;
  std::u16string letterIndexSetting_;
  std::map<std::u16string, std::u16string> letterOverrides_;
  std::shared_ptr<LJList> alphabetPanel_;
  std::shared_ptr<LJList> alphabetPanelSublist_;
  std::shared_ptr<LJList> favouritesPanel_;
  std::shared_ptr<ljp::View> cursor_;
  std::int32_t side_{LJSideModeFollow};
  float panelTopBottomOffset_{5};
  float panelOffsets_{5};
  float panelWidths_{0};
  float panelHeights_{0};
  std::shared_ptr<ljp::Label> closeButton_;
  std::shared_ptr<LJList> recentPanel_;
  std::weak_ptr<LJLauncherDelegate> controller_;
  std::u16string typed_;
  std::weak_ptr<LJPanel> keyLetter_;  // the strip's letter whose list the keyboard works in
  KeyFocus keyFocus_{KeyFocus::None};
  std::size_t keyIndex_{0};
};
