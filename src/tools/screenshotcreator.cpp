/*
 * Saves the screen as seen by one camera of an editable list, under a name built from the prefix,
 * the camera's object name and the clock. Cameras are addressed by their index, so deleting one
 * moves the ids of those after it down by one.
 */
#include "tools/screenshotcreator.h"

#include "platform/services.h"
#include "platform/world.h"

void ScreenshotCreator::reflect(kb::Reflect& r) {
  r.field("superSize", superSize);
  r.field("screenshotName", screenshotName);
  r.field("cameraList", cameraList);
  r.method("CaptureScreenshots", [this](int id) { CaptureScreenshots(id); });
  r.method("CreateNewCamera", [this] { CreateNewCamera(); });
  r.method("DeleteCamera", [this](int id) { DeleteCamera(id); });
}

void ScreenshotCreator::CaptureScreenshots(int id) {
  // This comes before the id check, so an id outside the list still switches the cameras off but
  // writes no picture.
  for (CameraObject& entry : cameraList) entry.cam->SetActive(false);
  if (!listed(id)) return;
  kb::GameObject& cam = *cameraList[static_cast<size_t>(id)].cam;
  cam.SetActive(true);
  std::string folder = screenshotFolder();
  if (!kb::Sys::directoryExists(folder)) kb::Sys::createDirectory(folder);
  std::string path = screenshotPath(cam.name());
  kb::Log::write("New screenshot: " + path);
  kb::Screen::capture(path, superSize);
}

std::string ScreenshotCreator::screenshotPath(const std::string& cameraName) const {
  // One reading of the clock, so the parts name one moment even across a second boundary.
  kb::Sys::LocalTime t = kb::Sys::now();
  std::string path = screenshotFolder();
  if (!screenshotName.empty()) path += safeNamePart(screenshotName) + "_";
  path += safeNamePart(cameraName) + "_";
  // Numbers are not padded: minute 7 and second 3 end the name in 7_3.png.
  for (int part : {t.year, t.month, t.day, t.hour, t.minute}) path += std::to_string(part) + "_";
  path += std::to_string(t.second) + ".png";
  return path;
}

std::string ScreenshotCreator::screenshotFolder() {
  return kb::Sys::currentDirectory() + "/Screenshots/";
}

std::string ScreenshotCreator::safeNamePart(const std::string& part) {
  std::string out = part;
  // The cast matters where char is signed: bytes from 0x80 up would be negative there, count as
  // control characters and spoil UTF-8 names.
  for (char& c : out)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
  return out;
}

void ScreenshotCreator::CreateNewCamera() {
  cameraList.emplace_back();
}

void ScreenshotCreator::DeleteCamera(int id) {
  if (!listed(id)) return;
  cameraList.erase(cameraList.begin() + id);
}

KB_REGISTER(ScreenshotCreator);
