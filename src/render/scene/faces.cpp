/*
 * Appends triangles to the scene, each corner placed relative to its centre atom's ball, so the
 * balls must already stand at the same indices as m.atoms.
 */
#include "render/scene/faces.h"

namespace vexil::render {

void add_faces(Scene& s, const molecule::Molecule& m, const std::vector<molecule::Face>& faces, const Rotation& turn,
               double opacity) {
    s.faces.reserve(s.faces.size() + faces.size());
    for (const molecule::Face& f : faces) {
        const molecule::Atom& c = m.atoms[f.centre];
        const Ball& ball = s.balls[f.centre];
        const Vec at{ball.x, ball.y, ball.z};
        auto corner = [&](const molecule::Vec3& v) { return at + turn.apply(Vec{v[0] - c.x, v[1] - c.y, v[2] - c.z}); };
        s.faces.push_back({corner(f.a), corner(f.b), corner(f.c), f.centre});
    }
    // Applies to the whole scene: a later call replaces the opacity for earlier faces too.
    s.face_opacity = opacity;
    s.face_line = kFaceLine;
}

}  // namespace vexil::render
