/*
 * Looks up the IPopup on its own object in Awake, replacing whatever the registered field held
 * before.
 */
#include "ui/PopupInfo.h"

#include "platform/scene/registry.h"
#include "ui/IPopup.h"

namespace bf {

BF_REGISTER_COMPONENT(PopupInfo) {
  r.Field("baseType", &PopupInfo::baseType);
  r.Field("title", &PopupInfo::title);
  r.Field("desc", &PopupInfo::desc);
  r.Field("popup", &PopupInfo::popup);
}

void PopupInfo::Awake() { popup = GetComponent<IPopup>(); }

}  // namespace bf
