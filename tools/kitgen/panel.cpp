// The editor panel on the right: a brushed metal face with the grid, its row
// labels, and the recessed places where the program's indicators appear.
#include <cmath>
#include <string>

#include "font.h"
#include "layout.h"
#include "palette.h"
#include "picture.h"

using namespace layout;

namespace {

void metalFace(Canvas& p) {
    for (int y = 0; y < p.height; ++y)
        for (int x = panelLeft; x < p.width; ++x) {
            // Brushed grain: fine horizontal streaks that change slowly with y.
            double grain = 0.04 * std::sin(y * 2.7 + std::sin(x * 0.05) * 2.0) + 0.03 * std::sin(y * 7.1);
            double b = 0.34 + grain - 0.1 * y / p.height;
            p.set(x, y, static_cast<std::uint8_t>(rampShade(pal::panel, 16, b, x, y)));
        }
    // Bevelled edge towards the stage.
    for (int y = 0; y < p.height; ++y) {
        p.set(panelLeft, y, pal::outline);
        p.set(panelLeft + 1, y, pal::panel + 12);
        p.set(panelLeft + 2, y, pal::panel + 8);
    }
    for (int x = panelLeft + 1; x < p.width; ++x) {
        p.set(x, 0, pal::panel + 11);
        p.set(x, p.height - 1, pal::panel + 1);
    }
    for (int y = 0; y < p.height; ++y) p.set(p.width - 1, y, pal::panel + 2);
}

void screw(Canvas& p, int cx, int cy) {
    p.fillEllipse(cx + 0.5, cy + 0.5, 2.6, 2.6, [](int x, int y, double u, double v) {
        double b = 0.6 - 0.3 * (u + v);
        return rampShade(pal::panel, 16, b, x, y);
    });
    p.set(cx - 1, cy + 1, pal::panel + 2);
    p.set(cx, cy, pal::panel + 2);
    p.set(cx + 1, cy - 1, pal::panel + 2);
}

// A recess: dark inside, shadowed above and left, lit below and right.
void recess(Canvas& p, int x0, int y0, int x1, int y1, int inside) {
    p.fillRect(x0, y0, x1, y1, static_cast<std::uint8_t>(inside));
    for (int x = x0 - 1; x <= x1 + 1; ++x) {
        p.set(x, y0 - 1, pal::panel + 1);
        p.set(x, y1 + 1, pal::panel + 10);
    }
    for (int y = y0 - 1; y <= y1 + 1; ++y) {
        p.set(x0 - 1, y, pal::panel + 1);
        p.set(x1 + 1, y, pal::panel + 9);
    }
}

void label(Canvas& p, int centreX, int y, const std::string& text, int colour = pal::head + 13) {
    drawText(p, centreX - textWidth(text) / 2, y, text, colour, pal::panel + 1);
}

void grid(Canvas& p) {
    const int right = gridX + columns * cellW;
    // One frame round the grid and the meter row below it.
    recess(p, gridX, gridY, right, meterY + meterH - 1, pal::cellLine);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            int x = gridX + c * cellW, y = gridY + r * cellH;
            // The first column and row of a cell are its grid lines; the rest
            // is the cell's inside, where the marker and highlight are Xored.
            p.fillRect(x + 1, y + 1, x + cellW - 1, y + cellH - 1, pal::cellBase);
        }
    // Row labels: the drum's name on the left, the key that strikes it on the right.
    // "OPEN" under "HIHAT": a lone O beside the key column would read as a zero.
    static const char* names[rows] = {"REST", "KICK", "SNARE", "HIHAT", "OPEN", "CRASH", "HTOM", "MTOM", "LTOM", "RANDOM"};
    for (int r = 0; r < rows; ++r) {
        int y = gridY + r * cellH + 3;
        std::string name = names[r];
        if (textWidth(name) > gridX - panelLeft - 8) name = name.substr(0, 4);
        drawText(p, gridX - 3 - textWidth(name), y, name, pal::head + 13, pal::panel + 1);
        drawText(p, right + 4, y, std::to_string(r), pal::amber + 12, pal::panel + 1);
    }
}

}  // namespace

void drawPanel(Canvas& p) {
    metalFace(p);
    for (int y : {4, 194})
        for (int x : {panelLeft + 6, p.width - 6}) screw(p, x, y);

    // Name plate.
    drawText(p, panelLeft + 13, 4, "KETOBA", pal::amber + 13, pal::panel + 1, 2);
    // Song badge slot; the badge covers it exactly.
    recess(p, badgeX, badgeY, badgeX + badgeW - 1, badgeY + badgeH - 1, pal::panel + 2);

    // The column indicator's strip is drawn by the program; below it, the grid.
    grid(p);

    // The slot meter's label; its window is the grid frame's last row.
    drawText(p, meterX + meterW + 3, meterY, "STEP", pal::head + 12, pal::panel + 1);

    // Transport badge seat.
    recess(p, transportX, transportY, transportX + transportW - 1, transportY + transportH - 1, pal::panel + 1);

    // Tempo display: three digits at x + 5, + 10 and + 15; its window and
    // the variant's share their top, bottom and label row.
    const int displayTop = variantY, displayBottom = variantY + variantH - 1, labelY = displayBottom + 3;
    recess(p, tempoX + 3, displayTop, tempoX + 20, displayBottom, pal::lcdBack);
    label(p, tempoX + 12, labelY, "TEMPO");

    // Variant display.
    recess(p, variantX, displayTop, variantX + variantW - 1, displayBottom, pal::lcdBack);
    label(p, variantX + variantW / 2, labelY, "VARIANT");

    // Key help.
    const int helpY = 172;
    const char* help[] = {"F1 SONG   F2 VARIANT", "SPACE PLAY  ENTER STOP", "+ - TEMPO    1-9 HIT"};
    for (int i = 0; i < 3; ++i) label(p, (panelLeft + p.width) / 2, helpY + i * 7, help[i], pal::head + 9);
}
