#pragma once
// Draws pictures into the window: a premultiplied texture over a checker or
// a colour, fitted into a rectangle of the window with its aspect kept. It
// sets every piece of GL state it draws with and puts back what it changed.

#include "host/FFGLTypes.h"

#include <cstdint>
#include <string>

namespace live {

struct Backdrop {
    bool checker = true;
    float colour[3] = {0.0f, 0.0f, 0.0f};
};

class Presenter {
public:
    // Compiles its program; GL current. False with a reason.
    bool start(std::string& error);
    void stop();

    // Clears the window's framebuffer (size in pixels) to the window colour.
    void clear(int windowWidth, int windowHeight) const;
    // The picture fitted into the rectangle (pixels, origin lower left).
    void draw(const ffgl::TextureDescriptor& picture, int x, int y, int width, int height,
              const Backdrop& backdrop) const;

private:
    std::uint32_t program = 0;
    std::uint32_t vertexArray = 0;
    int rectLocation = -1;
    int scaleLocation = -1;
    int checkerLocation = -1;
    int colourLocation = -1;
    int pictureLocation = -1;
};

} // namespace live
