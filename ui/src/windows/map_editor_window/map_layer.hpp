#pragma once
// The map canvas's static layer (grid, exits with their labels, rooms) drawn into an image and kept for as
// long as the atlas snapshot, area, zoom, translation and size stay the same, so that the canvas repaints
// only the player marker over it. Draws only what is in view. GUI thread only.

#include <QColor>
#include <QImage>
#include <QSize>
#include <cstdint>
#include <memory>

#include "map/src/mapper/atlas_cache/atlas_cache.hpp"
#include "ui/src/windows/map_editor_window/map_geometry.hpp"

class QPainter;

namespace quorle::ui {

// A pre-drawn small picture and the offset of its centre, blitted where the same shape repeats.
struct Sprite {
    QImage image;
    float centre = 0.0F;
};

class MapLayer {
  public:
    explicit MapLayer(QColor background);

    // The layer for this view (`transform` in pixels) with the rooms of one level and their exits, drawn
    // again only when something it shows changed; the image has `device_pixel_ratio` device pixels to a
    // pixel. A missing area gives the bare background.
    const QImage& render(std::shared_ptr<const map::AtlasCache> atlas, const map::AreaId& area_id,
                         std::int32_t level, const CanvasTransform& transform,
                         float device_pixel_ratio = 1.0F);
    void invalidate() { valid_ = false; }
    // The snapshot the layer was last drawn from.
    [[nodiscard]] const map::AtlasCache* atlas() const { return atlas_.get(); }

  private:
    // `transform` in device pixels; `zoom` in pixels, which the grid and the smallest label go by.
    void draw(QPainter& painter, const map::AtlasCache& atlas, const map::AreaCache& area, std::int32_t level,
              const CanvasTransform& transform, float zoom, float dpr);
    void make_sprites(float zoom, float dpr);

    QColor background_;
    QImage image_;
    bool valid_ = false;
    std::shared_ptr<const map::AtlasCache> atlas_;
    map::AreaId area_id_;
    std::int32_t level_ = 0;
    CanvasTransform transform_;
    float dpr_ = 1.0F;
    float sprite_zoom_ = 0.0F;
    float sprite_dpr_ = 0.0F;
    Sprite room_;
    Sprite grid_dot_;
    Sprite end_dot_;
};

// The transform the canvas draws with: zoom held to its range and a translation that is a finite number.
[[nodiscard]] CanvasTransform sane_transform(CanvasTransform transform);

// The player marker over room centre `room`.
void paint_player(QPainter& painter, const CanvasTransform& transform, Vec2 room);

}  // namespace quorle::ui
