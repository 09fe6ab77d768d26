/*
 * Scatters pellets around the aim's ground direction, launching each as a pooled projectile of its
 * own.
 */
#include "player/FireShotgun.h"

#include "platform/base/random.h"
#include "player/Projectile.h"

namespace bf {

BF_REGISTER_COMPONENT(FireShotgun) {
  r.Base<IFire>();
  r.Field("bulletPref", &FireShotgun::bulletPref);
  r.Field("speed", &FireShotgun::speed);
  r.Field("range", &FireShotgun::range);
  r.Field("pelletCount", &FireShotgun::pelletCount);
  r.Validate([](const FireShotgun& f, std::vector<std::string>& errors) {
    if (f.speed <= 0)
      errors.push_back("speed is " + FormatConsoleFloat(f.speed) + ", expected above 0 (the pellets would never fly)");
  });
}

void FireShotgun::Fire(Vector3 dir, Vector3 spawnPos, float damage) {
  const Vector3 u = dir.Normalized();
  Random& random = GlobalRandom();
  // Every pellet is given the full damage, not a share of it; a count of zero fires nothing.
  for (int i = 0; i < pelletCount; ++i) {
    // The offsets go onto the unit aim before normalizing: aim (0, 0, 1) with a = 0.4 and b = -0.4
    // gives (0.4, 0, 0.6), about 34 degrees off, still at full speed.
    const float a = random.Range(-kSpread, kSpread);
    const float b = random.Range(-kSpread, kSpread);
    const Vector3 pellet = Vector3(u.x + a, 0, u.z + b).Normalized();
    // Pellets carry no shooter; clearing it keeps a pooled pellet from naming an earlier one's.
    if (Projectile* p = Launch(bulletPref, pellet, spawnPos, damage, speed, range)) p->source = nullptr;
  }
}

}  // namespace bf
