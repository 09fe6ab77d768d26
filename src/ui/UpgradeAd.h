#pragma once

#include <string>

#include "platform/scene/world.h"

namespace bf {

class Button;
class Text;

// A video-upgrade button inside a popup: its click asks the nearest popup above it for the upgrade
// at index, paid with a rewarded video reported under the placement.
class UpgradeAd : public Component {
 public:
  Ref<Text> descText;  // the caption; a popup may rewrite it
  int index = 0;
  Ref<Button> button;  // found at creation
  std::string _placement;

  // Changes the placement the click reports; the click handler added at creation reads it then.
  void AddButtonListener(const std::string& placement);
  void Activate();
  void Deactivate();
  // Shown only while a video is ready; true then.
  bool CheckForAd();
  void Clicked();

  void Awake() override;
};

}  // namespace bf
