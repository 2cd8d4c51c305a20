// What a drawing adds to the extent of its page (PsParams::extent): points
// and lines with the width they are stroked at, symbols, and text measured
// with the metrics of the page's three fonts, so that the page's bounding
// box encloses what it draws and little more.
#pragma once

#include <mutex>
#include <string>

#include "geometry/polar.h"

namespace talvex {

// The fonts the page sets: TRfont, Sfont and Cfont, and Times-Roman with
// the Latin-1 characters encoded (the colour bar's title).
enum class Face { TIMES_ROMAN, SYMBOL, COURIER, TIMES_LATIN1 };

// The page position, inches, `dx` and `dy` points from `at` along axes
// turned by `angle` degrees (the offset of an rmoveto under a rotate).
Point2 offset_by(Point2 at, double dx, double dy, double angle = 0.0);

// A point of the page, inches, with `pad` points round it (half the width
// of a line through it, the radius of a symbol on it). Nothing without an
// extent.
void extend(PageExtent* extent, Point2 at, double pad);
inline void extend(const PsParams& frame, Point2 at, double pad) { extend(frame.extent, at, pad); }

// A string shown in `face` at `size` points from `origin` (inches) along a
// baseline turned by `angle` degrees; `align` of its width lies before the
// origin (0 for show, 0.5 for cshow, 1 for rshow). The text is the string
// itself, before escaping. Only the glyphs' ink counts: blanks at either
// end move the ink without adding any.
void extend_text(PageExtent* extent, Point2 origin, Face face, double size, const std::string& text,
                 double angle = 0.0, double align = 0.0);
inline void extend_text(const PsParams& frame, Point2 origin, Face face, double size, const std::string& text,
                        double angle = 0.0, double align = 0.0) {
    extend_text(frame.extent, origin, face, size, text, angle, align);
}

// A piece of the page drawn on a thread of its own (write_in_pieces): what
// it draws is gathered in an extent of its own, through frame(), and joined
// to the page's when the piece is done, so that no two threads widen the
// page's extent at once.
class PieceExtent {
public:
    explicit PieceExtent(const PsParams& page) : frame_(page), page_(page.extent) {
        if (page_ != nullptr) frame_.extent = &own_;
    }
    ~PieceExtent() {
        if (page_ == nullptr) return;
        const std::lock_guard<std::mutex> lock(joining());
        page_->add(own_);
    }
    PieceExtent(const PieceExtent&) = delete;
    PieceExtent& operator=(const PieceExtent&) = delete;
    const PsParams& frame() const { return frame_; }

private:
    static std::mutex& joining() {
        static std::mutex m;
        return m;
    }
    PsParams frame_;
    PageExtent* page_;
    PageExtent own_;
};

// The text of a PostScript string literal as ps_escape wrote it: the
// escapes undone.
std::string ps_unescape(const std::string& literal);

// The advance width of the text in `face`, thousandths of the size.
double text_advance(Face face, const std::string& text);

}  // namespace talvex
