#include "common/LJLauncherDelegate.h"

namespace {

// Never destroyed, so that no exit-time teardown runs while the host still calls into the module.
LJLauncherDelegate::Provider& providerSlot() {
  static auto* slot = new LJLauncherDelegate::Provider();
  return *slot;
}

}  // namespace

void LJLauncherDelegate::setSharedProvider(Provider provider) {
  providerSlot() = std::move(provider);
}

std::shared_ptr<LJLauncherDelegate> LJLauncherDelegate::shared() {
  const auto& provider = providerSlot();
  return provider ? provider() : nullptr;
}
