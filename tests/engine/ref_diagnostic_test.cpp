// The line an empty reference prints names the field's own class and object, also when the
// operation that met it belongs to another component, and a list entry by its place.
#include <gtest/gtest.h>

#include <string>

#include "engine/world_fixture.h"
#include "platform/behaviour.h"

namespace {

struct LampHolder : kb::Behaviour {
  KB_KIND(LampHolder)
  kb::Ref<kb::GameObject> lamp;
  kb::RefList<kb::GameObject> lamps;
  int32_t at = 0;  // the entry Start uses
  void reflect(kb::Reflect& r) override {
    r.field("lamp", lamp);
    r.field("lamps", lamps);
    r.field("at", at);
  }
  void Start() override { lamps[at]->SetActive(false); }
  void light() { lamp->SetActive(true); }
};
KB_REGISTER(LampHolder);

struct LampCaller : kb::Behaviour {
  KB_KIND(LampCaller)
  kb::Ref<LampHolder> holder;
  void reflect(kb::Reflect& r) override { r.field("holder", holder); }
  void Start() override { holder->light(); }
};
KB_REGISTER(LampCaller);

using RefDiagnosticTest = WorldTest;

TEST_F(RefDiagnosticTest, NamesTheOwnerOfTheFieldAndTheListPlace) {
  struct Case {
    const char* holder;  // the LampHolder's fields
    const char* line;    // expected on stderr
  };
  const Case cases[] = {
      // Another component's empty field, met inside the caller's Start.
      {R"("lamps": ["Lamp"])",
       "kerbside: Start of LampCaller on A ended: empty reference or missing entry in field lamp "
       "of "
       "LampHolder on B\n"},
      // A null entry of a list, and a place past its end.
      {R"("lamp": "Lamp", "lamps": ["Lamp", null], "at": 1)",
       "kerbside: Start of LampHolder on B ended: empty reference or missing entry in field "
       "lamps[1]\n"},
      {R"("lamp": "Lamp", "lamps": ["Lamp"], "at": 5)",
       "kerbside: Start of LampHolder on B ended: empty reference or missing entry in field "
       "lamps[5]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    testing::internal::CaptureStderr();
    load(std::string(
             R"({"objects": [{"name": "A", "components": [{"type": "LampCaller", "holder": "B"}]},
      {"name": "B", "components": [{"type": "LampHolder", )") +
         c.holder + R"(}]}, {"name": "Lamp"}]})");
    frames(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
}

}  // namespace
