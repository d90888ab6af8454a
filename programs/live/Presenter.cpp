/*
 * Draws one texture into a rectangle of the window with a single shader program that builds its
 * quad from the vertex index, so no vertex buffer is needed. start compiles and links that
 * program, caches its uniform locations and makes an empty vertex array; stop releases both, and
 * draw does nothing until start has succeeded. clear prepares the window's framebuffer, and draw
 * fits the picture into its rectangle with the aspect kept. draw sets the GL state it depends on,
 * then restores the viewport it found and unbinds its texture, vertex array and program.
 */
#include "programs/live/Presenter.h"

#include "gltoolkit/GL.h"

#include <algorithm>

namespace live {

namespace {

// gl_VertexID 0..3 gives corners (0,0), (1,0), (0,1), (1,1), the order a triangle strip needs for
// two triangles that cover rect; uv runs 0..1 across the quad.
const char* kVertex = R"(#version 410 core
uniform vec4 rect; // x0, y0, x1, y1 in clip space
out vec2 uv;
void main()
{
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    uv = corner;
    gl_Position = vec4(mix(rect.xy, rect.zw, corner), 0.0, 1.0);
}
)";

// The picture is composed over the backdrop here, not by GL blending: c = rgb + back * (1 - a), so
// with rgb 0.2, a 0.25 and back 0.5 a channel becomes 0.2 + 0.375 = 0.575. The checker uses
// 12-pixel cells in window coordinates, so it stays still as the picture moves. The output alpha
// is always 1.
const char* kFragment = R"(#version 410 core
uniform sampler2D picture;
uniform vec2 scale; // the picture's part of a larger hardware texture
uniform int checker;
uniform vec3 colour;
in vec2 uv;
out vec4 fragment;
void main()
{
    vec4 p = texture(picture, uv * scale);
    vec3 back = colour;
    if (checker != 0) {
        vec2 cell = floor(gl_FragCoord.xy / 12.0);
        back = vec3(mod(cell.x + cell.y, 2.0) < 1.0 ? 0.42 : 0.58);
    }
    // Premultiplied over the backdrop; NaN never reaches the window.
    vec3 c = clamp(p.rgb, 0.0, 1.0) + back * (1.0 - clamp(p.a, 0.0, 1.0));
    fragment = vec4(c, 1.0);
}
)";

// Returns the shader's name, or 0 with `error` set to the info log. The log buffer starts zeroed
// and at most 1023 bytes are read, so it always ends in a terminator.
GLuint compile(GLenum kind, const char* text, std::string& error)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        error = std::string("the window's shader does not compile: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

// The fragment shader is only compiled once the vertex shader has compiled. Deleting the name 0 is
// ignored by GL, so the cleanup below suits either failure.
bool Presenter::start(std::string& error)
{
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertex, error);
    const GLuint fragment = vertex ? compile(GL_FRAGMENT_SHADER, kFragment, error) : 0;
    if (!fragment) {
        glDeleteShader(vertex);
        return false;
    }
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Deleting attached shaders only marks them; the linked program keeps what it needs.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = "the window's shader does not link";
        stop();
        return false;
    }
    // A uniform that is missing gives -1, and GL ignores glUniform calls on -1.
    rectLocation = glGetUniformLocation(program, "rect");
    scaleLocation = glGetUniformLocation(program, "scale");
    checkerLocation = glGetUniformLocation(program, "checker");
    colourLocation = glGetUniformLocation(program, "colour");
    pictureLocation = glGetUniformLocation(program, "picture");
    // The vertex array has no attributes, but a core profile will not draw without one bound.
    GLuint array = 0;
    glGenVertexArrays(1, &array);
    vertexArray = array;
    return true;
}

// Zeroing the names makes a second stop do nothing and makes draw return early until start runs
// again.
void Presenter::stop()
{
    if (program)
        glDeleteProgram(program);
    if (vertexArray) {
        const GLuint array = vertexArray;
        glDeleteVertexArrays(1, &array);
    }
    program = 0;
    vertexArray = 0;
}

// Binding the default framebuffer, covering the whole window, turning scissor off and allowing all
// colour writes lets the clear reach every pixel whatever earlier code left set.
void Presenter::clear(int windowWidth, int windowHeight) const
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.11f, 0.11f, 0.12f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void Presenter::draw(const ffgl::TextureDescriptor& picture, int x, int y, int width, int height,
                     const Backdrop& backdrop) const
{
    if (!program || picture.Handle == 0 || picture.Width == 0 || picture.Height == 0 || width <= 0 || height <= 0)
        return;
    // Fit with the aspect kept, centred in the rectangle.
    const double aspect = static_cast<double>(picture.Width) / picture.Height;
    // Fit by width first, then by height if that is too tall. For 1080x1920 into 800x600, h = 1422
    // > 600, so h = 600 and w = 338, centred at x + 231.
    int w = width, h = static_cast<int>(width / aspect + 0.5);
    if (h > height) {
        h = height;
        w = static_cast<int>(height * aspect + 0.5);
    }
    const int left = x + (width - w) / 2, bottom = y + (height - h) / 2;

    // Saved so the caller's viewport is put back after the draw.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The viewport places the quad, so rect below always spans the whole clip space.
    glViewport(left, bottom, w, h);
    // Blending stays off because the shader composes the backdrop itself; the other tests are
    // turned off so none of them drops pixels.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glUseProgram(program);
    glBindVertexArray(vertexArray);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, picture.Handle);
    // Unbinding any sampler object lets the texture's own parameters apply.
    glBindSampler(0, 0);
    glUniform4f(rectLocation, -1.0f, -1.0f, 1.0f, 1.0f);
    // Samples only the picture's part of a larger texture: 1920 wide in 2048 gives 0.9375. A zero
    // hardware size means the texture is the picture's own size.
    const float sx = picture.HardwareWidth ? static_cast<float>(picture.Width) / picture.HardwareWidth : 1.0f;
    const float sy = picture.HardwareHeight ? static_cast<float>(picture.Height) / picture.HardwareHeight : 1.0f;
    glUniform2f(scaleLocation, sx, sy);
    glUniform1i(checkerLocation, backdrop.checker ? 1 : 0);
    glUniform3f(colourLocation, backdrop.colour[0], backdrop.colour[1], backdrop.colour[2]);
    glUniform1i(pictureLocation, 0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glUseProgram(0);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

} // namespace live
