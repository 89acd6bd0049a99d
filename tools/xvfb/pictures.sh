# shellcheck shell=bash disable=SC2034 # WT_* results are read by the sourcing script
# Part of tools/xvfb_lib.sh, which sources it: source that, never this.
# Pictures: counts and pixels of the window, screen regions, the picture
# scaled, framed and sharp, digests and flames.

# wt_count X0 Y0 X1 Y1 RRGGBB: pixels of that colour in the window region.
wt_count() { "$WT_XPROBE" count "$WT_WID" "$@"; }

wt_count_is() {
  local want=$1 n
  shift
  n=$(wt_count "$@") && [[ $n == "$want" ]]
}

wt_count_above() {
  local least=$1 n
  shift
  n=$(wt_count "$@") && ((n > least))
}

wt_count_or_fail() { wt_count "$@" || wt_fail "cannot read the window"; }

# wt_pixel_is X Y RRGGBB: the window's pixel there has that colour.
wt_pixel_is() { [[ $("$WT_XPROBE" pixel "$WT_WID" "$1" "$2") == "$3" ]]; }

wt_size_is() { [[ $("$WT_XPROBE" size "$WT_WID") == "$1 $2" ]]; }

# Screen regions (x0 y0 x1 y1 colour), for wt_count and for pictures.
# The prompt of the ready state: white ink around y 250, x 216..584.
WT_PROMPT=(200 235 600 265 FFFFFF)
# Grey text: the flight time between the legend's discs, the best time on top.
WT_FLIGHT_TIME=(320 548 480 572 808080)
WT_BEST_TIME=(200 28 600 52 808080)
# The countdown and the rule-change messages share the middle line.
WT_COUNTDOWN=(288 263 512 295 808080)

# The keys' colours, D F J K, in each palette, and their letters' on the legend.
WT_STANDARD_KEYS=(FF0000 00FF00 FFFF00 0080FF)
WT_STANDARD_LETTERS=(000000 000000 000000 000000)
WT_COLOUR_BLIND_KEYS=(E82014 0DAF99 E7CC00 004DCC)
WT_COLOUR_BLIND_LETTERS=(000000 000000 000000 FFFFFF)

# wt_keys_shown KEYS LETTERS: the names of two such arrays. The ready
# screen's marks (15 px right of, below, left of and above the craft's
# centre) and legend discs are in those colours, each disc with its letter.
wt_keys_shown() {
  local -n keys=$1 letters=$2
  local marks=("415 300" "400 315" "385 300" "400 285") legend=(180 280 520 620) i x y
  for i in 0 1 2 3; do
    read -r x y <<<"${marks[i]}"
    wt_pixel_is "$x" "$y" "${keys[i]}" || return 1
    # A 41 px disc is about 1320 pixels; its key letter takes some.
    x=${legend[i]}
    wt_count_above 1000 $((x - 20)) 540 $((x + 21)) 581 "${keys[i]}" || return 1
    wt_count_above 20 $((x - 16)) 544 $((x + 17)) 577 "${letters[i]}" || return 1
  done
}

wt_prompt_shown() { wt_count_above 100 "${WT_PROMPT[@]}"; }
wt_prompt_gone() { wt_count_is 0 "${WT_PROMPT[@]}"; }

# The whole prompt, not just the craft crossing its rows on the way up: the
# craft's 31 px disc has fewer than 1000 white pixels, the prompt about 1660.
wt_prompt_back() { wt_count_above 1200 "${WT_PROMPT[@]}"; }

wt_flight_shown() { wt_count_above 100 "${WT_FLIGHT_TIME[@]}"; }
wt_best_shown() { wt_count_above 100 "${WT_BEST_TIME[@]}"; }

# wt_geometry X0 Y0 X1 Y1 [COLOUR]: the region as ImageMagick's WxH+X+Y.
wt_geometry() { echo "$(($3 - $1))x$(($4 - $2))+$1+$2"; }

# wt_colours_of FILE [X0 Y0 X1 Y1 [COLOUR]]: the colours of a picture, or of
# a region of it, with their pixel counts.
wt_colours_of() {
  local file=$1
  shift
  if (($# >= 4)); then
    convert "$file" -crop "$(wt_geometry "$@")" -depth 8 -format %c histogram:info:- 2>/dev/null
  else
    convert "$file" -depth 8 -format %c histogram:info:- 2>/dev/null
  fi
}

# wt_grey_in FILE X0 Y0 X1 Y1 [COLOUR]: some of the texts' grey in the region.
wt_grey_in() { wt_colours_of "$@" | grep -q '(128,128,128)'; }

# wt_ready_ink: sets WT_WHITE and WT_RED, the ready screen's white and red
# pixels at 800x600, for wt_check_scaled to compare with.
wt_ready_ink() {
  WT_WHITE=$(wt_count_or_fail 0 0 800 600 FFFFFF)
  WT_RED=$(wt_count_or_fail 0 0 800 600 FF0000)
}

# The frame round the picture where the window is larger (kit/picture.h).
WT_FRAME_RGB=707070
WT_FRAME_PX=3

# wt_check_scaled WHAT W H K: the WxH window shows the ready screen enlarged
# K times, centred: K*K times the white and red ink, all of it inside the
# centred picture, the craft's centre white and a point of D's disc red at
# their scaled places (every pixel of their blocks), a grey frame just
# outside it and black bars around.
wt_check_scaled() {
  local what=$1 w=$2 h=$3 k=$4 ox oy x y
  local craft=(400 300) legend_d=(165 560) # D's disc clear of its letter
  ox=$(((w - 800 * k) / 2)) oy=$(((h - 600 * k) / 2))
  wt_poll "$WT_TIMEOUT" wt_size_is "$w" "$h" || wt_fail "$what: the window did not become ${w}x$h"
  scaled_ready() { wt_count_is $((k * k * WT_WHITE)) 0 0 "$w" "$h" FFFFFF; }
  wt_poll "$WT_TIMEOUT" scaled_ready ||
    wt_fail "$what: at ${w}x$h the white ink is not the 800x600 picture's x $((k * k))"
  [[ $(wt_count_or_fail "$ox" "$oy" $((ox + 800 * k)) $((oy + 600 * k)) FFFFFF) == $((k * k * WT_WHITE)) ]] ||
    wt_fail "$what: at ${w}x$h some of the picture lies outside its centred place"
  [[ $(wt_count_or_fail 0 0 "$w" "$h" FF0000) == $((k * k * WT_RED)) ]] ||
    wt_fail "$what: at ${w}x$h the red ink is not the 800x600 picture's x $((k * k))"
  for ((y = 0; y < k; y++)); do
    for ((x = 0; x < k; x++)); do
      wt_pixel_is $((ox + craft[0] * k + x)) $((oy + craft[1] * k + y)) FFFFFF ||
        wt_fail "$what: at ${w}x$h the craft's centre is not white at its scaled place"
      wt_pixel_is $((ox + legend_d[0] * k + x)) $((oy + legend_d[1] * k + y)) FF0000 ||
        wt_fail "$what: at ${w}x$h D's disc is not red at its scaled place"
    done
  done
  wt_check_frame "$what" "$w" "$h" "$ox" "$oy" $((800 * k)) $((600 * k))
  if ((ox > 0 || oy > 0)); then
    wt_pass "$what: ${w}x$h shows the picture x$k at $ox,$oy on black, framed in grey"
  else
    wt_pass "$what: ${w}x$h shows the picture x$k at $ox,$oy, filling the window"
  fi
}

# wt_check_frame WHAT W H X Y PW PH: round the PWxPH picture at X,Y of the
# WxH window, a grey frame WT_FRAME_PX wide just outside it, cut to the
# window; the rest of the bars black.
wt_check_frame() {
  local what=$1 w=$2 h=$3 ox=$4 oy=$5 pw=$6 ph=$7 px=$WT_FRAME_PX fx0 fy0 fx1 fy1 frame grey black
  fx0=$((ox > px ? ox - px : 0)) fy0=$((oy > px ? oy - px : 0))
  fx1=$((ox + pw + px < w ? ox + pw + px : w)) fy1=$((oy + ph + px < h ? oy + ph + px : h))
  frame=$(((fx1 - fx0) * (fy1 - fy0) - pw * ph))
  grey=$(($(wt_count_or_fail "$fx0" "$fy0" "$fx1" "$fy1" "$WT_FRAME_RGB") -
    $(wt_count_or_fail "$ox" "$oy" $((ox + pw)) $((oy + ph)) "$WT_FRAME_RGB")))
  ((grey == frame)) || wt_fail "$what: at ${w}x$h the frame round the picture has $((frame - grey)) of $frame pixels not grey"
  local bars=$((w * h - (fx1 - fx0) * (fy1 - fy0)))
  black=$(($(wt_count_or_fail 0 0 "$w" "$h" 000000) -
    $(wt_count_or_fail "$fx0" "$fy0" "$fx1" "$fy1" 000000)))
  ((black == bars)) || wt_fail "$what: at ${w}x$h the bars have $((bars - black)) pixels not black"
}

# wt_grab_ready: keeps the 800x600 window's picture, for wt_check_sharp.
wt_grab_ready() {
  WT_READY_PICTURE=$WT_TMP/ready.ppm
  "$WT_XPROBE" grab "$WT_WID" "$WT_READY_PICTURE" || wt_fail "cannot read the window"
}

# wt_scaled_flight X Y PW PH WHAT: with the picture at X,Y, PWxPH, D starts a
# flight (the prompt's white goes) that ends (it comes back).
wt_scaled_flight() {
  local ox=$1 oy=$2 pw=$3 ph=$4 what=$5
  prompt_white() {
    wt_count $((ox + WT_PROMPT[0] * pw / 800)) $((oy + WT_PROMPT[1] * ph / 600)) \
      $((ox + WT_PROMPT[2] * pw / 800)) $((oy + WT_PROMPT[3] * ph / 600)) FFFFFF
  }
  prompt_gone() { (($(prompt_white) == 0)); }
  prompt_back() { (($(prompt_white) > 1200)); }
  xdotool key d
  wt_poll "$WT_TIMEOUT" prompt_gone || wt_fail "$what: D started no flight"
  wt_poll "$WT_TIMEOUT" prompt_back || wt_fail "$what: the flight did not end"
}

# wt_check_sharp WHAT W H X Y PW PH [FRAMED]: the WxH window shows the
# picture wt_grab_ready kept at X,Y, PWxPH: every pixel wholly inside a
# picture pixel its very colour, every one on a boundary the mix of those it
# covers (xprobe sharp); a whole multiple blends none. FRAMED (default 1): a
# grey frame round it and black bars, and the craft's centre white, on a
# screen whose pixels hold them as 707070 and FFFFFF.
wt_check_sharp() {
  local what=$1 w=$2 h=$3 ox=$4 oy=$5 pw=$6 ph=$7 framed=${8:-1} counts solid blended wrong
  wt_poll "$WT_TIMEOUT" wt_size_is "$w" "$h" || wt_fail "$what: the window did not become ${w}x$h"
  sharp() { counts=$("$WT_XPROBE" sharp "$WT_WID" "$WT_READY_PICTURE" "$ox" "$oy" "$pw" "$ph" 2>"$WT_TMP/sharp.err"); }
  wt_poll "$WT_TIMEOUT" sharp ||
    wt_fail "$what: at ${w}x$h the picture at $ox,$oy (${pw}x$ph) is not the 800x600 one scaled sharp ($counts: solid, blended, wrong; $(cat "$WT_TMP/sharp.err"))"
  read -r solid blended wrong <<<"$counts"
  if ((pw % 800 == 0 && ph % 600 == 0)); then
    ((blended == 0)) || wt_fail "$what: at ${w}x$h a whole multiple has $blended pixels blended"
  fi
  if ((framed)); then
    wt_check_frame "$what" "$w" "$h" "$ox" "$oy" "$pw" "$ph"
    # The craft's centre, canvas pixel 400,300, where its middle lands.
    wt_pixel_is $((ox + 801 * pw / 1600)) $((oy + 601 * ph / 1200)) FFFFFF ||
      wt_fail "$what: at ${w}x$h the craft's centre is not white at its scaled place"
  fi
  wt_pass "$what: ${w}x$h shows the picture ${pw}x$ph at $ox,$oy, $solid pixels solid and $blended on boundaries mixed"
}

# wt_check_800x600 WHAT: the window is 800x600 again, with the ready ink of first.
wt_check_800x600() {
  wt_poll "$WT_TIMEOUT" wt_size_is 800 600 || wt_fail "$1: the window did not become 800x600 again"
  back_to_one() { wt_count_is "$WT_WHITE" 0 0 800 600 FFFFFF; }
  wt_poll "$WT_TIMEOUT" back_to_one || wt_fail "$1: at 800x600 again the picture is not as at first"
}

# wt_snap: a digest of every pixel of the window.
wt_snap() { "$WT_XSNAP" "$WT_WID" || wt_fail "cannot read the window"; }
wt_snap_is() { [[ $(wt_snap) == "$1" ]]; }

# wt_flame_pixels: flame-coloured pixels in the whole window, down to the
# dimmest tail.
wt_flame_pixels() {
  local w h
  read -r w h < <("$WT_XPROBE" size "$WT_WID") && "$WT_XPROBE" flame "$WT_WID" 0 0 "$w" "$h" 2
}

# wt_ready_flames: sets WT_READY_FLAMES to wt_flame_pixels of the ready
# screen, before any flight: a picture shrunk to fit blends a few pixels of
# that colour at the edges of the legend's discs.
wt_ready_flames() { WT_READY_FLAMES=$(wt_flame_pixels) || wt_fail "cannot read the window"; }

# No flame left in the window but what the ready screen had.
wt_flames_gone() {
  local n
  wt_alive
  n=$(wt_flame_pixels) && ((n <= WT_READY_FLAMES))
}

# wt_check_no_trail WHAT: once a flight is over, presenting only what
# changed has left no trail. When the flames have died out, the window is
# unmapped and mapped again, which loses its picture and has the game draw
# it whole: it must come back as it was. Call wt_ready_flames first.
wt_check_no_trail() {
  local before
  wt_poll "$WT_TIMEOUT" wt_flames_gone || wt_fail "$1: the flames did not die out"
  before=$(wt_snap)
  xdotool windowunmap --sync "$WT_WID" && xdotool windowmap --sync "$WT_WID" ||
    wt_fail "$1: cannot unmap and map the window"
  wt_poll "$WT_TIMEOUT" wt_snap_is "$before" ||
    wt_fail "$1: after the flight the window differs from a full redraw of it (a trail)"
  wt_pass "$1: after the flight the window is what a full redraw shows"
}
