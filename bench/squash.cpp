// Squashing a large photo: a 24-megapixel JPEG of about 12 MB shrunk to fit the 5 MiB
// upload limit with JpegConverter, timed against one decoding plus one quality-90
// encoding of the same picture with QImage in the same run.
//
// Prints its figures as the last line: squash_s baseline_s ratio peak_rss_mb.

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

#include <QImage>

#include "engine/helpers/jpeg_converter.h"
#include "engine/helpers/limits.h"
#include "platform/image_codec.h"
#include "tests/support/test_images.h"

namespace {

using quillbarge::Bytes;
using Clock = std::chrono::steady_clock;

// Smooth colour fields with some structure, plus sensor-like noise, so that the JPEG
// behaves like a photo's: large at high quality, much smaller at middle qualities.
QImage photoLikePicture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 8.0f);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(picture.scanLine(y));
        const float v = static_cast<float>(y) / height;
        for (int x = 0; x < width; ++x) {
            const float u = static_cast<float>(x) / width;
            const float shade = 0.5f + 0.25f * std::sin(9.0f * u + 4.0f * v) +
                                0.15f * std::cos(23.0f * v - 7.0f * u * v);
            auto channel = [&](float base) {
                const float value = 255.0f * base + noise(random);
                return static_cast<std::uint32_t>(std::clamp(value, 0.0f, 255.0f));
            };
            const std::uint32_t r = channel(shade * (0.6f + 0.4f * u));
            const std::uint32_t g = channel(shade * (0.5f + 0.5f * v));
            const std::uint32_t b = channel(0.3f + 0.5f * shade * (1.0f - u));
            line[x] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    }
    return picture;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace

int main() {
    const int width = 6000;
    const int height = 4000;
    const int photoQuality = 96;
    Bytes photo;
    {
        const QImage picture = photoLikePicture(width, height);
        photo = quillbarge::test::encodedPicture(picture, "JPG", photoQuality);
    }
    std::printf("photo: %dx%d, JPEG quality %d, %.2f MB (%zu bytes)\n", width, height, photoQuality,
                static_cast<double>(photo.size()) / 1e6, photo.size());

    // Baseline: what one re-encoding of the photo costs.
    auto start = Clock::now();
    std::size_t baselineSize = 0;
    {
        const QImage decoded = quillbarge::platform::decodeImage(photo);
        baselineSize = quillbarge::test::encodedPicture(decoded, "JPG", 90).size();
    }
    const double baseline = secondsSince(start);

    int tries = 0;
    std::string lastLine;
    quillbarge::JpegConverter converter([&](const std::string& line, quillbarge::MessageStatus) {
        if (line.starts_with("Trying quality")) {
            ++tries;
        }
        lastLine = line;
    });
    start = Clock::now();
    const Bytes squashed = converter.shrinkJpegToMaxBytes(photo);
    const double squash = secondsSince(start);

    std::printf("baseline: decode + quality-90 encode -> %zu bytes\n", baselineSize);
    std::printf("squash: %d tries, %zu bytes (limit %lld); %s\n", tries, squashed.size(),
                static_cast<long long>(quillbarge::kUploadLimitBytes), lastLine.c_str());
    std::printf("squash_s=%.3f baseline_s=%.3f ratio=%.2f peak_rss_mb=%.1f\n", squash, baseline,
                squash / baseline, peakRssMb());
    return squashed.size() <= static_cast<std::size_t>(quillbarge::kUploadLimitBytes) ? 0 : 1;
}
