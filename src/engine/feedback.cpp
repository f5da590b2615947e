#include "engine/feedback.h"

namespace kb {

// Nothing records strikes yet, so nothing leans.
float wobbleDegrees(const World&, ObjectId) {
  return 0;
}

}  // namespace kb
