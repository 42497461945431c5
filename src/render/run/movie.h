// The pictures of a run encoded into one movie as they are traced, in
// picture order; the movie's file appears only when the run ends well.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "image/video.h"
#include "render/run/draw.h"
#include "render/run/settings.h"

namespace vexil::render {

class Movie {
  public:
    // `segment`: the movie is that part of a run split over shards.
    Movie(const std::string& path, image::VideoFormat format, const OutputSettings& settings,
          const std::optional<image::Segment>& segment);
    ~Movie();

    // The next picture, traced into memory as PPM; the first sets the
    // movie's size, and later ones must have it.  Throws RunError when the
    // movie cannot be written.
    void add(const Traced& t);
    // Puts the movie in place; returns its summary line.
    std::string finish(double seconds);

  private:
    std::string path_;
    image::VideoFormat format_;
    image::VideoSettings settings_;
    std::unique_ptr<image::VideoWriter> writer_;
    int width_ = 0, height_ = 0;
    long pictures_ = 0;
};

}  // namespace vexil::render
