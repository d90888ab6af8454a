// Reads the PNGs vesk-live writes and prints figures the window tests judge
// with: a picture's size, how much of a region has a colour kind, how much a
// region varies, and how far two pictures differ. Regions are X Y W H with
// the origin at the top left, as the window is seen.

#include "testinput/ImageIO.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Region {
    int x = 0, y = 0, w = 0, h = 0;
};

bool load(const char* path, testinput::RgbaImage& image)
{
    std::string error;
    if (!testinput::readPng(path, image, error)) {
        std::fprintf(stderr, "picture-check: %s\n", error.c_str());
        return false;
    }
    return true;
}

Region region(const testinput::RgbaImage& image, char** args, int count)
{
    Region r{0, 0, image.width, image.height};
    if (count >= 4) {
        r.x = std::atoi(args[0]);
        r.y = std::atoi(args[1]);
        r.w = std::atoi(args[2]);
        r.h = std::atoi(args[3]);
    }
    r.x = std::max(0, std::min(r.x, image.width));
    r.y = std::max(0, std::min(r.y, image.height));
    r.w = std::max(0, std::min(r.w, image.width - r.x));
    r.h = std::max(0, std::min(r.h, image.height - r.y));
    return r;
}

// Top-left row `y` of the bottom-up picture.
const uint8_t* pixel(const testinput::RgbaImage& image, int x, int y)
{
    return &image.pixels[(static_cast<size_t>(image.height - 1 - y) * image.width + x) * 4];
}

bool isKind(const std::string& kind, const uint8_t* p)
{
    const int r = p[0], g = p[1], b = p[2];
    if (kind == "purple") // the default palette's slime: blue and red well above green
        return b > g + 50 && r > g + 20;
    if (kind == "red") // the "Blood" palette
        return r > g + 60 && r > b + 40;
    if (kind == "signal") // the recording dot and failure boxes: saturated red
        return r > 80 && g < 40 && b < 40;
    return false;
}

int usage()
{
    std::fprintf(stderr, "usage: picture-check size FILE | fraction FILE KIND [X Y W H] | spread FILE [X Y W H] | "
                         "difference A B [X Y W H]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    testinput::RgbaImage a;
    if (!load(argv[2], a))
        return 1;
    if (command == "size") {
        std::printf("%d %d\n", a.width, a.height);
        return 0;
    }
    if (command == "fraction" && argc >= 4) {
        const Region r = region(a, argv + 4, argc - 4);
        long hits = 0;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                hits += isKind(argv[3], pixel(a, x, y));
        std::printf("%.6f\n", r.w * r.h > 0 ? static_cast<double>(hits) / (static_cast<double>(r.w) * r.h) : 0.0);
        return 0;
    }
    if (command == "spread") {
        const Region r = region(a, argv + 3, argc - 3);
        double sum = 0.0, squares = 0.0;
        const double n = static_cast<double>(r.w) * r.h;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) {
                const uint8_t* p = pixel(a, x, y);
                const double luma = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
                sum += luma;
                squares += luma * luma;
            }
        const double mean = n > 0 ? sum / n : 0.0;
        std::printf("%.3f\n", n > 0 ? std::sqrt(std::max(0.0, squares / n - mean * mean)) : 0.0);
        return 0;
    }
    if (command == "difference" && argc >= 4) {
        testinput::RgbaImage b;
        if (!load(argv[3], b))
            return 1;
        if (a.width != b.width || a.height != b.height) {
            std::printf("255\n"); // pictures of different sizes differ entirely
            return 0;
        }
        const Region r = region(a, argv + 4, argc - 4);
        double total = 0.0;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                for (int c = 0; c < 3; ++c)
                    total += std::abs(pixel(a, x, y)[c] - pixel(b, x, y)[c]);
        const double n = static_cast<double>(r.w) * r.h * 3;
        std::printf("%.4f\n", n > 0 ? total / n : 0.0);
        return 0;
    }
    return usage();
}
