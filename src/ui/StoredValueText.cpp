#include "ui/StoredValueText.h"

#include "core/Helper.h"
#include "core/PPController.h"
#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(StoredValueText) {
  r.Field("label", &StoredValueText::label);
  r.Field("key", &StoredValueText::key);
  r.Field("prefix", &StoredValueText::prefix);
}

void StoredValueText::Awake() {
  if (!label) label = GetComponent<Text>();
}

void StoredValueText::Start() {
  // Once now, then five times a second for as long as the label lives.
  world()->StartRoutine(this, [this] {
    CustomUpdate();
    return Wait::Seconds(kRefreshPeriod);
  });
}

void StoredValueText::CustomUpdate() {
  if (Text* t = label.get()) t->text = prefix + Helper::FormatNumber(PPController::GetItem(key));
}

}  // namespace bf
