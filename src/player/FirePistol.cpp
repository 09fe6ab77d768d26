/*
 * Turns a shot into one pooled projectile, which Launch loads and sends off along the aim.
 */
#include "player/FirePistol.h"

#include "player/Projectile.h"

namespace bf {

BF_REGISTER_COMPONENT(FirePistol) {
  r.Base<IFire>();
  r.Field("bulletPref", &FirePistol::bulletPref);
  r.Field("speed", &FirePistol::speed);
  r.Field("range", &FirePistol::range);
  r.Validate([](const FirePistol& f, std::vector<std::string>& errors) {
    if (f.speed <= 0)
      errors.push_back("speed is " + FormatConsoleFloat(f.speed) + ", expected above 0 (the bullets would never fly)");
  });
}

void FirePistol::Fire(Vector3 dir, Vector3 spawnPos, float damage) {
  // Launch multiplies the direction by speed, so it must be unit length; on null there is no
  // projectile to credit.
  if (Projectile* p = Launch(bulletPref, dir.Normalized(), spawnPos, damage, speed, range)) p->source = source;
}

}  // namespace bf
