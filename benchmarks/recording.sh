#!/bin/sh
# ffmpeg's CPU time for a 10 s screen recording with the program's output options before and
# after fragmented MP4, and how much of a recording plays after ffmpeg is killed (SIGKILL) 20 s
# in. The screen shows the program with its simulated camera (a moving chart) on a private Xvfb.
# Usage: benchmarks/recording.sh [build folder]   (default: build)
set -eu
build=${1:-build}
out=$(mktemp -d)
display=:$((90 + $$ % 100))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $program $wm $xvfb 2>/dev/null; rm -rf "$out"' EXIT
sleep 1
DISPLAY=$display openbox >/dev/null 2>&1 &
wm=$!
HOME=$out DISPLAY=$display QT_QPA_PLATFORM=xcb "$build/bin/quenrow" >/dev/null 2>&1 &
program=$!
sleep 3

grab="-f x11grab -video_size 1920x1080 -framerate 5 -i $display+0,0"
before="-pix_fmt yuv420p"
# The options of ScreenRecorder::arguments after the change.
after="-pix_fmt yuv420p -tune zerolatency -movflags +frag_keyframe+empty_moov+default_base_moof -frag_duration 1000000 -flush_packets 1"

cpu() { # label, options
    for run in 1 2 3; do
        /usr/bin/time -f "%U %S" -o "$out/t" ffmpeg -nostdin -loglevel error $grab -t 10 $2 -y "$out/$1.mp4"
        printf '%s run %s: cpu %s s (user+sys), %s bytes\n' "$1" "$run" \
            "$(awk '{print $1 + $2}' "$out/t")" "$(stat -c %s "$out/$1.mp4")"
    done
}
killed() { # label, options
    ffmpeg -nostdin -loglevel error $grab $2 -y "$out/k$1.mp4" &
    pid=$!
    sleep 20
    kill -9 $pid
    wait $pid 2>/dev/null || true
    d=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$out/k$1.mp4" 2>&1 | head -1)
    e=$(ffmpeg -v error -i "$out/k$1.mp4" -f null - 2>&1 | wc -l)
    printf '%s killed at 20 s: %s bytes, plays %s s, decode errors %s\n' "$1" "$(stat -c %s "$out/k$1.mp4")" "$d" "$e"
}
cpu before "$before"
cpu after "$after"
killed before "$before"
killed after "$after"
