/*
 * Turns the bus's contacts into level events: tagged volumes swap the parking marks, raise a timed
 * message or cause a crash, and solid strikes use up a small allowance. Both ways to crash meet in
 * crashSteps, which shows the crash at once and leaves the fail panel to a timed sequence.
 */
#include "stops/trigger.h"

#include <limits>
#include <string>

#include "platform/services.h"
#include "platform/world.h"
#include "play/gamestate.h"

void trigger::reflect(kb::Reflect& r) {
  r.field("levelcomplete", levelcomplete);
  r.field("levelfail", levelfail);
  r.field("cantrol", cantrol);
  r.field("crash", crash);
  r.field("crashh", crashh);
  r.field("message", message);
  r.field("fwtext", fwtext);
  r.field("park", park);
  r.field("park1", park1);
  r.field("hittext", hittext);
  r.field("cubetext", cubetext);
}

void trigger::OnTriggerEnter(kb::GameObject& other) {
  const std::string& tag = other.tag();
  if (tag == "park") {
    // The end point reacts to the same volume and removes it; the marks are ours.
    park->SetActive(true);
    park1->SetActive(false);
  } else if (tag == "text") {
    // Destroying the volume makes the message a one-time event.
    other.Destroy();
    cubetext->setEnabled(true);
    start(waitfor());
  } else if (tag == "hit1") {
    other.Destroy();
    crashSteps("OHH NO...Be careful next time...");
  }
}

void trigger::OnTriggerExit(kb::GameObject&) {
  park->SetActive(false);
  park1->SetActive(true);
}

void trigger::OnCollisionEnter(kb::GameObject& other) {
  if (other.tag() != "hit") return;
  // Saturates instead of overflowing after two billion strikes.
  if (chek > std::numeric_limits<int32_t>::min()) --chek;
  kb::Device::vibrate();
  hittext->text = std::to_string(chek);
  // From the starting 2, the first strike shows 1 and stops here, and the second shows 0 and
  // crashes. Later strikes go negative, so this test lets them through once only.
  if (chek != 0) return;
  kb::Device::vibrate();
  crashSteps("OHH NO...Be carefull next time...");
}

void trigger::crashSteps(const char* text) {
  crashh->Play();
  crash->SetActive(true);
  message->SetActive(true);
  fwtext->text = text;
  // Hidden now rather than with the fail panel, so the controls are gone during the wait.
  cantrol->SetActive(false);
  start(Waitfor1());
}

kb::Sequence trigger::waitfor() {
  co_await kb::wait(4);
  cubetext->setEnabled(false);
}

kb::Sequence trigger::Waitfor1() {
  co_await kb::wait(5);
  crash->SetActive(false);
  message->SetActive(false);
  gamestate::showAdvert();
  levelfail->SetActive(true);
  levelcomplete->SetActive(false);
  kb::Audio::setMasterVolume(0);
  kb::Time::setTimeScale(0.00001f);  // a near-standstill behind the fail panel
}

KB_REGISTER(trigger);
