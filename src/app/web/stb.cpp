// The image reading and writing code of the stb headers: the desktop links Debian's libstb, the
// browser build compiles it here.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
