#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/behaviour.h"
#include "platform/object.h"
#include "platform/ref.h"
#include "platform/reflect.h"

// One prepared camera of the screenshot list; its object's name goes into the file name.
struct CameraObject : kb::Record {
  kb::Ref<kb::GameObject> cam;
  void reflect(kb::Reflect& r) override { r.field("cam", cam); }
};

// Development tool: shows one camera of its list alone and writes the screen as a PNG into
// "Screenshots" under the current directory, named prefix_camera_year_month_day_h_m_s.png.
class ScreenshotCreator : public kb::Behaviour {
 public:
  KB_KIND(ScreenshotCreator)
  void reflect(kb::Reflect& r) override;

  void CaptureScreenshots(int id);
  void CreateNewCamera();
  void DeleteCamera(int id);

  // The file path a capture from that camera name would write now.
  std::string screenshotPath(const std::string& cameraName) const;
  static std::string screenshotFolder();
  // A name part that cannot leave the folder: separators and control characters become '_'.
  static std::string safeNamePart(const std::string& part);

  int32_t superSize = 2;       // the picture is superSize times the screen in each direction
  std::string screenshotName;  // prefix, left out when empty
  std::vector<CameraObject> cameraList;

 private:
  bool listed(int id) const { return id >= 0 && static_cast<size_t>(id) < cameraList.size(); }
};
