// Manages one view: owns it while it is the controller's view, and answers the toolkit's rotation questions.
#pragma once

#include <memory>

#include "platform/base/Object.h"
#include "platform/toolkit/View.h"

namespace ljp {

enum InterfaceOrientationMask : int {
  kInterfaceOrientationMaskPortrait = 2,
  kInterfaceOrientationMaskAll = 30,
};

class ViewController : public Object {
 public:
  const char* className() const override { return "ViewController"; }

  const std::shared_ptr<View>& view() const { return view_; }
  void setView(std::shared_ptr<View> view) { view_ = std::move(view); }

  virtual int supportedInterfaceOrientations() const { return kInterfaceOrientationMaskAll; }
  virtual bool shouldAutorotate() const { return true; }
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}

 private:
  std::shared_ptr<View> view_;
};

}  // namespace ljp
