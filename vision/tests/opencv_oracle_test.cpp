// The toolbox against OpenCV: homography fits against getPerspectiveTransform
// and findHomography, corner candidates against FAST without suppression, and
// the scoreboard's unwarping against warpPerspective.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <utility>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "vision/corner_detection.h"
#include "vision/homography_equations.h"
#include "vision/ocr_records.h"

namespace {

using namespace Kelvo::Bitmaps;
using namespace Zurudezave::Optic;

// A convex quadrilateral near the scoreboard's default corners.
std::vector<cv::Point2f> random_quad(std::mt19937& rng)
{
    // Each coordinate moves by at most 60 pixels, so the left corners stay within x -20..120 and
    // the right ones within 540..680, and the quad can neither fold nor swap corners. A corner may
    // lie left of or above the picture.
    std::uniform_real_distribution<float> jitter(-60.0f, 60.0f);
    return {{40 + jitter(rng), 30 + jitter(rng)},
            {600 + jitter(rng), 40 + jitter(rng)},
            {60 + jitter(rng), 450 + jitter(rng)},
            {620 + jitter(rng), 430 + jitter(rng)}};
}

// Maps (x, y) through a 3x3 matrix in OpenCV's row, column order and divides by the third
// component. The matrix must hold doubles, because at<double> reads the elements without
// converting them.
cv::Point2d apply(const cv::Mat& h, double x, double y)
{
    const double z = h.at<double>(2, 0) * x + h.at<double>(2, 1) * y + h.at<double>(2, 2);
    return {(h.at<double>(0, 0) * x + h.at<double>(0, 1) * y + h.at<double>(0, 2)) / z,
            (h.at<double>(1, 0) * x + h.at<double>(1, 1) * y + h.at<double>(1, 2)) / z};
}

TEST(opencv_oracle, perspective_fit_reprojects_like_opencv)
{
    std::mt19937 rng(11);
    const float w = 1280, h = 720;
    const std::vector<cv::Point2f> out = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    for (int trial = 0; trial < 50; ++trial) {
        const auto in = random_quad(rng);
        // The fit runs from the output rectangle to the input quad, the direction unwarping needs:
        // for an output pixel it tells where to read.
        const cv::Mat reference = cv::getPerspectiveTransform(out, in);
        // Eight more exact pairs of the same homography for findHomography.
        std::vector<cv::Point2f> src = out, dst = in;
        std::uniform_real_distribution<float> px(0, w), py(0, h);
        for (int k = 0; k < 8; ++k) {
            const float x = px(rng), y = py(rng);
            const cv::Point2d q = apply(reference, x, y);
            src.emplace_back(x, y);
            dst.emplace_back(static_cast<float>(q.x), static_cast<float>(q.y));
        }
        // Method 0 is a plain least-squares fit over all twelve pairs, without outlier rejection,
        // so it can be compared with a fit that also uses each pair.
        const cv::Mat fitted = cv::findHomography(src, dst, 0);
        perspective four, twelve;
        // Corner k of the rectangle must be paired with corner k of the quad: top left, top right,
        // bottom left, bottom right in both lists.
        for (int k = 0; k < 4; ++k) four += {{out[k].x, out[k].y}, {in[k].x, in[k].y}};
        for (std::size_t k = 0; k < src.size(); ++k) twelve += {{src[k].x, src[k].y}, {dst[k].x, dst[k].y}};
        // Converting to glm::mat3 turns the collected pairs into a matrix: m4 from the four exact
        // corners, m12 from the overdetermined set of twelve.
        const glm::mat3 m4 = four, m12 = twelve;
        // A grid of 9 x 9 points, edges included. Two homographies are compared by where they send
        // points, because their coefficients may differ by a common scale factor.
        for (int gy = 0; gy <= 8; ++gy)
            for (int gx = 0; gx <= 8; ++gx) {
                const double x = w * gx / 8.0, y = h * gy / 8.0;
                for (const auto& [m, oracle] : {std::pair{m4, reference}, {m12, fitted}}) {
                    const glm::vec3 q = m * glm::vec3(static_cast<float>(x), static_cast<float>(y), 1.0f);
                    const cv::Point2d r = apply(oracle, x, y);
                    ASSERT_NEAR(q.x / q.z, r.x, 0.01) << trial << " " << gx << " " << gy;
                    ASSERT_NEAR(q.y / q.z, r.y, 0.01) << trial << " " << gx << " " << gy;
                }
            }
    }
}

TEST(opencv_oracle, corner_candidates_equal_fast_without_suppression)
{
    std::mt19937 rng(5);
    // Levels 20, 100 and 180 with +-2 of noise: every contrast stays at
    // least 4 levels away from the threshold 70.
    const int levels[3] = {20, 100, 180};
    for (int trial = 0; trial < 6; ++trial) {
        const int w = 200 + 37 * trial, h = 120 + 11 * trial;
        cv::Mat luma(h, w, CV_8UC1);
        // Index 1 makes level 100 the background, so rectangles can be darker (20), brighter (180)
        // or invisible (100).
        std::vector<int> level(static_cast<std::size_t>(w * h), 1);
        for (int r = 0; r < 40; ++r) {
            const int x0 = static_cast<int>(rng() % w), y0 = static_cast<int>(rng() % h);
            const int bw = 1 + static_cast<int>(rng() % 30), bh = 1 + static_cast<int>(rng() % 30);
            const int l = static_cast<int>(rng() % 3);
            for (int y = y0; y < std::min(h, y0 + bh); ++y)
                for (int x = x0; x < std::min(w, x0 + bw); ++x) level[static_cast<std::size_t>(y * w + x)] = l;
        }
        bitmap_422<pixel_ycbcr_u8> frame;
        ASSERT_TRUE(frame.resize(w, h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The noise is -2..2, so neighbouring levels differ by 76 to 84 and equal ones by
                // at most 4. With a threshold of 70 it makes no difference whether a detector
                // compares with > or >=.
                const int v = levels[level[static_cast<std::size_t>(y * w + x)]] + static_cast<int>(rng() % 5) - 2;
                luma.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>(v);
                // A 4:2:2 pixel takes two bytes, chroma first, so the luma of column x is byte 2x
                // + 1. The chroma is held at the neutral 128.
                auto* p = reinterpret_cast<std::uint8_t*>(frame.ptr(y)) + 2 * x;
                p[0] = 128;
                p[1] = static_cast<std::uint8_t>(v);
            }
        std::vector<cv::KeyPoint> keypoints;
        // The false turns off non-maximum suppression, and TYPE_9_16 asks for nine contiguous
        // circle pixels out of sixteen.
        cv::FAST(luma, keypoints, 70, false, cv::FastFeatureDetector::TYPE_9_16);
        std::set<std::pair<int, int>> expected, got;
        for (const auto& k : keypoints) {
            const int x = cvRound(k.pt.x), y = cvRound(k.pt.y);
            // OpenCV reports corners closer to the border than the detector does, so both sets are
            // limited to the area inside its 8-pixel edge.
            if (x >= 8 && x < w - 8 && y >= 8 && y < h - 8) expected.insert({x, y});
        }
        // A fresh detection starts at its default threshold of 70, the value given to FAST above.
        // Assigning a frame runs the search.
        corner::detection d;
        d = frame;
        for (const auto& c : d.candidates) got.insert({c.x, c.y});
        // Guards against a pass in which both sets are empty.
        EXPECT_GT(expected.size(), 10u);
        EXPECT_EQ(got, expected) << "trial " << trial;
    }
}

TEST(opencv_oracle, scoreboard_unwarp_matches_warp_perspective)
{
    std::mt19937 rng(9);
    bitmap<pixel_bgra_u8> input(700, 520, 16);
    cv::Mat mat(520, 700, CV_8UC4);
    for (int y = 0; y < 520; ++y)
        for (int x = 0; x < 700; ++x) {
            // Blue and green are smooth waves within 28..228, while red is a diagonal ramp that
            // jumps from 255 to 0. At such a jump a tiny difference in sampling position gives a
            // large difference in value.
            const pixel_bgra_u8 p{std::uint8_t(128 + 100 * std::sin(x / 13.0)), std::uint8_t(128 + 100 * std::cos(y / 9.0)),
                                  std::uint8_t((x + y) % 256), 255};
            input(x, y) = p;
            mat.at<cv::Vec4b>(y, x) = {p.b, p.g, p.r, p.a};
        }
    for (int trial = 0; trial < 4; ++trial) {
        ocr::scoreboard board(640, 360);
        const auto quad = random_quad(rng);
        for (int k = 0; k < 4; ++k) board.corners[k] = {quad[k].x, quad[k].y};
        // Needed after writing the corners directly: without it new_frame would not take up the
        // new quad.
        board.corners_changed();
        board.new_frame(input);
        const glm::mat3 m = board.m_unwarp;
        cv::Mat inverse(3, 3, CV_64F);
        // glm indexes column first and OpenCV row first, hence m[c][r]. The last entry is written
        // as 1, so the comparison relies on m_unwarp being scaled that way.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) inverse.at<double>(r, c) = (r == 2 && c == 2) ? 1.0 : m[c][r];
        cv::Mat warped;
        // WARP_INVERSE_MAP tells OpenCV that the matrix already leads from output to input;
        // otherwise it would invert it first. BORDER_REPLICATE covers quads that reach outside the
        // picture.
        cv::warpPerspective(mat, warped, inverse, cv::Size(640, 360), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                            cv::BORDER_REPLICATE);
        long close = 0, total = 0;
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 640; ++x) {
                const auto& a = board.frame()(x, y);
                const auto b = warped.at<cv::Vec4b>(y, x);
                const bool near = std::abs(a.b - b[0]) <= 2 && std::abs(a.g - b[1]) <= 2 && std::abs(a.r - b[2]) <= 2 &&
                                  std::abs(a.a - b[3]) <= 2;
                close += near ? 1 : 0;
                ++total;
            }
        // Of the 230400 pixels at most 2304 may differ by more than 2 in some channel, which
        // leaves room for the jumps in red.
        EXPECT_GE(static_cast<double>(close) / static_cast<double>(total), 0.99) << "trial " << trial;
    }
}

}  // namespace
