#!/bin/sh
# Makes the sample project's eight photographs from FFmpeg's own picture
# sources. Run once by hand; the JPEGs it writes are committed and built
# into the backend, so the sample never fetches anything.
#   internal/sample/stills/make_stills.sh
set -eu
cd "$(dirname "$0")"

# still <file> <source> [<filter>]
still() {
  ffmpeg -v error -y -nostdin -f lavfi -i "$2" -vf "${3:-null},format=yuvj420p" \
    -frames:v 1 -q:v 7 "file:$PWD/$1"
}

W=1672
still far.jpg "mandelbrot=s=${W}x941:start_x=-0.74364:start_y=0.13182:start_scale=0.02:end_scale=0.02:maxiter=800" "gblur=sigma=0.7"
still walk.jpg "gradients=s=${W}x941:n=5:seed=7:type=linear" "noise=alls=14:allf=u"
still step.jpg "cellauto=s=836x470:rule=30:random_seed=3:full=1" "scale=${W}:941,gblur=sigma=2.5,negate,colorchannelmixer=rr=0.85:gg=0.55:bb=0.3"
still down.jpg "sierpinski=s=${W}x941:seed=11:type=carpet[a];gradients=s=${W}x941:n=3:seed=12[b];[a][b]blend=all_mode=screen" "gblur=sigma=3"
still door.jpg "gradients=s=${W}x940:n=4:seed=21:type=radial" "noise=alls=14:allf=u"
still reach.jpg "life=s=${W}x941:mold=10:ratio=0.1:seed=5:death_color=#c08040:life_color=#203050,trim=start_frame=40[a];gradients=s=${W}x941:n=3:seed=5:type=radial[b];[a][b]blend=all_mode=screen" "gblur=sigma=1.5"
still open.jpg "mandelbrot=s=${W}x941:start_x=-1.25066:start_y=0.02012:start_scale=0.004:end_scale=0.004:maxiter=1200:outer=outz" "gblur=sigma=1"
still inside.jpg "gradients=s=${W}x941:n=6:seed=33:type=spiral" "noise=alls=14:allf=u"
