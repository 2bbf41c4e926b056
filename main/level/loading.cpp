// The loading screen shared by the level's staging and its load: the
// picture, the line of text and the progress bars.
#include "main/level/newgame.h"

#include <cstddef>

#include "main/app/display.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"

// Paints the loading screen from the one shared loading_screen record. The two setters store
// progress and redraw at once, so the bars move only when the loader calls them, and nothing is
// drawn unless active is set.
LoadingScreen loading_screen;

namespace {

// The picture centred at (300, 125), clipped to the view.
void draw_loading_picture() {
    const LoadingScreen& s = loading_screen;
    int x0 = 300 - s.picture_width / 2, y0 = 125 - s.picture_height / 2;
    // A picture 640 wide starts at x -20, so its first 20 columns are skipped in every row.
    int left = x0 < 0 ? -x0 : 0, top = y0 < 0 ? -y0 : 0;
    int right = x0 + s.picture_width > VIEW_WIDTH ? x0 + s.picture_width - VIEW_WIDTH : 0;
    int bottom = y0 + s.picture_height > VIEW_HEIGHT ? y0 + s.picture_height - VIEW_HEIGHT : 0;
    int width = s.picture_width - left - right;
    for (int r = top; r < s.picture_height - bottom && width > 0; r++)
        copy_bitmap(x0 + left, y0 + r, width, 1, s.picture + size_t(r) * s.picture_width + left);
}

void draw_bar(int y, double fraction) {
    // Half done fills from 10 to 300; a full bar ends at 590, the frame's right edge.
    fill_rect(3, 10, y, int(fraction * 580) + 10, y + 20);
    draw_rect(4, 10, y, 590, y + 20);
}

}  // namespace

void set_loading_step(int step, int count) {
    loading_screen.step = step;
    loading_screen.step_count = count;
    // Also hides the second bar until the next substep.
    loading_screen.sub_done = 0;
    draw_loading_screen();
}

void set_loading_substep(int done, int total) {
    loading_screen.sub_done = done;
    loading_screen.sub_total = total;
    draw_loading_screen();
}

void draw_loading_screen() {
    const LoadingScreen& s = loading_screen;
    if (!s.active) return;
    clear_view();
    if (s.picture) draw_loading_picture();
    if (s.text_key) draw_big_text_centred(0, 260, find_fti_entry(s.text_key));
    int count = s.step_count > 0 ? s.step_count : 1;
    int step = s.step < s.step_count ? s.step : s.step_count;
    int total = s.sub_total > 0 ? s.sub_total : 1;
    int done = s.sub_done < total ? s.sub_done : total;
    // The substep fills part of the current step: step 3 of 7 with 5 of 10 done gives 0.5.
    double fraction = (step + (s.sub_done > 0 ? double(done) / total : 0.0)) / count;
    draw_bar(290, fraction);
    if (s.sub_done > 0) draw_bar(330, double(done) / total);
    present_view();
}
