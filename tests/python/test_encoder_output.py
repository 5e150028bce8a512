"""What a run does with its videos and what it says about them: a refused run
leaves an earlier video as it was, an encoder that fails is named with how it
ended, a renderer that writes no video says so, and a window that cannot open
says what to check."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

import solver
from conftest import SHIPPED_ENCODER, settings_2d, shipped_encoders, tube_case

FRAME_BYTES = 64 * 32 * 3
EARLIER_VIDEO = b"\x00\x00\x00\x18ftypmp42 a good video made earlier" * 100


def logs(root):
    return str(root / "logs") + "/"


# Each row: how the run is refused (settings, case), and what the message names.
REFUSED = [
    ("lattice beyond memory", dict(), dict(nx=40000, ny=40000), "cudaErrorMemoryAllocation: the 40000 x 40000"),
    ("no frame", dict(n_frames=0), dict(), "runtime.encoding.N_FRAMES = 0 makes no frame"),
]


@pytest.mark.parametrize("settings_kw, case_kw, message", [r[1:] for r in REFUSED], ids=[r[0] for r in REFUSED])
def test_a_refused_run_leaves_the_earlier_video_as_it_was(run_files, tmp_path, settings_kw, case_kw, message):
    video = tmp_path / "64x32_density.rgb"
    video.write_bytes(EARLIER_VIDEO)
    settings, case = run_files.write(settings_2d(logs(tmp_path), **settings_kw), tube_case(**case_kw))
    with pytest.raises(RuntimeError) as raised:
        solver.custom(settings, case, str(tmp_path))
    assert message in str(raised.value)
    assert video.read_bytes() == EARLIER_VIDEO
    # Nor was the other output's encoder started.
    assert not (tmp_path / "64x32_pressure.rgb").exists()


# Each row: the encoder command, and what the raised message holds after its
# start "The encoder of <key> ('<output>', written under its temporary name
# '<temporary>') " and before "; writing a frame to it failed (Broken pipe);
# the command: <command> '<temporary>'": how the encoder ended first. The
# output is the command's last word, so the encoder is given its temporary,
# e.g. '.density.rgb.unfinished-1234-1.rgb', and fails before the commit.
FAILING_ENCODERS = [
    ("not installed", "ffmpeg-not-installed -i - ",
     ["exited with status 127; the last line on its standard error: ", "ffmpeg-not-installed", "not found"]),
    ("exits at once with a message", "echo 'Unknown encoder mpeg5' >&2; exit 1; ",
     ["exited with status 1; the last line on its standard error: Unknown encoder mpeg5"]),
]


@pytest.mark.parametrize("command, holds", [r[1:] for r in FAILING_ENCODERS], ids=[r[0] for r in FAILING_ENCODERS])
def test_a_failing_encoder_is_raised_with_how_it_ended(run_files, tmp_path, command, holds):
    settings, case = run_files.write(settings_2d(logs(tmp_path), encoder=command, n_frames=1000), tube_case())
    with pytest.raises(RuntimeError) as raised:
        solver.custom(settings, case, str(tmp_path))
    message = str(raised.value)
    # Either output's encoder may be the first whose pipe is found closed.
    start = re.match(r"The encoder of fields_to_rasterize\.(density|pressure)\.output \('\1\.rgb', written under its "
                     r"temporary name '(\.\1\.rgb\.unfinished-[0-9]+-[0-9]+\.rgb)'\) ", message)
    assert start is not None, message
    temporary = start.group(2)
    start = start.group(0)
    end = "; writing a frame to it failed (Broken pipe); the command: " + command + "'" + temporary + "'"
    assert message.endswith(end), message
    cause = message[len(start):len(message) - len(end)]
    assert cause.startswith(holds[0]), message
    at = len(holds[0])
    for text in holds[1:]:
        found = cause.find(text, at)
        assert found >= 0, f"{text!r} not in {cause[at:]!r}"
        at = found + len(text)


# The encoder of the built-in cases.
FFMPEG = SHIPPED_ENCODER

# Each row: the pressure video's output, and whether ffmpeg can write it. The
# density video's ffmpeg takes every frame; one that cannot write its output
# reads the first frame and exits, after the density encoder has taken it.
PRESSURE_OUTPUTS = [
    ("an existing folder", "pdir", False),
    ("the standard output", '"-"', False),
    ("no extension", "pout", False),
    ("a video", "pressure.mp4", True),
]


@pytest.mark.skipif(not shutil.which("ffmpeg") or not shutil.which("ffprobe"), reason="ffmpeg/ffprobe not installed")
@pytest.mark.parametrize("pressure, writable", [r[1:] for r in PRESSURE_OUTPUTS], ids=[r[0] for r in PRESSURE_OUTPUTS])
def test_a_video_another_encoder_cannot_write_leaves_the_earlier_video_as_it_was(run_files, tmp_path, pressure,
                                                                                writable):
    (tmp_path / "pdir").mkdir()
    video = tmp_path / "density.mp4"
    video.write_bytes(EARLIER_VIDEO)
    settings, case = run_files.write(settings_2d(logs(tmp_path), encoder=FFMPEG, n_frames=6),
                                     tube_case(pressure_output=pressure).replace("density.rgb", "density.mp4"))
    if writable:
        solver.custom(settings, case, str(tmp_path))
        probe = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                "stream=nb_read_frames", "-of", "csv=p=0", str(video)],
                               capture_output=True, text=True, timeout=60)
        assert probe.stdout.strip() == "6", probe.stderr
    else:
        with pytest.raises(RuntimeError):
            solver.custom(settings, case, str(tmp_path))
        assert video.read_bytes() == EARLIER_VIDEO
    assert [p.name for p in tmp_path.rglob("*.unfinished-*")] == []


# Each ffmpeg command of the built-in cases, once. The encoders may write 512
# bytes each (a file size limit, which fails a write as a full disk does).
# ffmpeg writes the small video only at its end, when the run closes it: the
# write fails there ("Error writing trailer") and the command exits non-zero,
# so the run raises naming the output's key instead of reporting success. The
# run has usually committed by then (the earlier video is replaced by the cut
# one); should the encoder not have shown that it writes before the last
# frame, the run discards instead, and the message names the temporary.
@pytest.mark.skipif(not shutil.which("ffmpeg"), reason="ffmpeg not installed")
@pytest.mark.parametrize("command", list(shipped_encoders()), ids=[",".join(f) for f in shipped_encoders().values()])
def test_a_video_whose_end_cannot_be_written_fails_the_run(run_files, tmp_path, command):
    for name in ("density.mp4", "pressure.mp4"):
        (tmp_path / name).write_bytes(EARLIER_VIDEO)
    limited = "trap '' XFSZ; ulimit -f 1; " + command
    settings, case = run_files.write(settings_2d(logs(tmp_path), encoder=limited, n_frames=20),
                                     tube_case(pressure_output="pressure.mp4").replace("density.rgb", "density.mp4"))
    with pytest.raises(RuntimeError) as raised:
        solver.custom(settings, case, str(tmp_path))
    message = str(raised.value)
    named = re.match(r"The encoder of fields_to_rasterize\.(density|pressure)\.output \('\1\.mp4'(, written under its "
                     r"temporary name '\.\1\.mp4\.unfinished-[0-9]+-[0-9]+\.mp4')?\) exited with status [1-9][0-9]*; "
                     r"the last line on its standard error: Error writing trailer of .*: File too large; the command: ",
                     message)
    assert named is not None, message
    committed = named.group(2) is None
    for name in ("density.mp4", "pressure.mp4"):
        assert ((tmp_path / name).read_bytes() == EARLIER_VIDEO) != committed, (name, message)
    assert [p.name for p in tmp_path.rglob("*.unfinished-*")] == []


def run_in_child(tmp_path, settings, case, timeout=300):
    """solver.custom in a child process, ended by the timeout should it hang."""
    code = f"import solver; solver.custom({settings!r}, {case!r}, {str(tmp_path)!r})"
    return subprocess.run([sys.executable, "-c", code], cwd=tmp_path, capture_output=True, text=True,
                          timeout=timeout)


# Each row: what has the long name (a video, or a snapshot: output.path
# followed by the event's time), and the bytes of its file name. Up to 255 the
# run goes on (its temporary gets a name that fits: the output's shortened,
# its extension kept) and the commit gives the file its whole name; 256 is
# refused at load naming the key, the length and the limit. Each ends.
NAME_LENGTHS = [(kind, length) for kind in ("video", "snapshot") for length in (231, 232, 250, 255, 256)]


@pytest.mark.parametrize("kind, length", NAME_LENGTHS, ids=[f"{k}-{n}" for k, n in NAME_LENGTHS])
def test_a_long_output_name_runs_or_is_refused_and_never_hangs(run_files, tmp_path, kind, length):
    if kind == "video":
        name = "v" * (length - 4) + ".rgb"
        case = tube_case(pressure_output=name)
        written = tmp_path / name
        key = "fields_to_rasterize.pressure.output"
    else:
        # The event at time 0 writes in the first frame, before the commit.
        name = "s" * (length - 1) + "0"
        case = tube_case(output="results/" + name[:-1], events="  snap:\n    time: 0")
        written = tmp_path / "results" / name
        key = "output.path"
    settings, case = run_files.write(settings_2d(logs(tmp_path), encoder="cat > ", n_frames=5), case)
    done = run_in_child(tmp_path, settings, case)
    if length <= 255:
        assert done.returncode == 0, done.stderr[-3000:]
        assert written.stat().st_size > 0
        if kind == "video":
            assert written.stat().st_size == 5 * FRAME_BYTES
    else:
        assert done.returncode != 0
        assert f"{key} (" in done.stderr and "holds a name of 256 bytes, longer than the 255 bytes" in done.stderr, \
            done.stderr[-3000:]
        assert not written.parent.exists() or name not in os.listdir(written.parent)
    assert [p.name for p in tmp_path.rglob("*.unfinished-*")] == []


def ended_process():
    """The id of a process that has ended."""
    child = subprocess.run([sys.executable, "-c", "import os; print(os.getpid())"], capture_output=True, text=True)
    return int(child.stdout)


# A run killed before its commit (SIGKILL) leaves its temporaries: the next
# run to the same output removes those of a process that has ended, and says
# so in Events.log; a temporary of a process that runs, and files only named
# like a temporary, stay.
def test_the_temporaries_of_a_killed_run_are_removed_by_the_next(run_files, tmp_path):
    ended, running = ended_process(), os.getppid()
    left = tmp_path / f".density.rgb.unfinished-{ended}-1.rgb"
    left_snapshot = tmp_path / "results" / f".tube_2.unfinished-{ended}-3"
    left_snapshot.parent.mkdir()
    kept = [tmp_path / f".density.rgb.unfinished-{running}-1.rgb",  # its process runs
            tmp_path / f".density.rgb.unfinished-{ended}-1.mp4",  # not the output's extension
            tmp_path / f".pressure.rgb.unfinished-{ended}-1.rgb.old"]
    for path in [left, left_snapshot] + kept:
        path.write_bytes(b"frames of a killed run")
    settings, case = run_files.write(settings_2d(logs(tmp_path), encoder="cat > ", n_frames=5), tube_case())
    solver.custom(settings, case, str(tmp_path))
    assert not left.exists() and not left_snapshot.exists()
    assert all(path.exists() for path in kept)
    events = (tmp_path / "logs" / "Events.log").read_text()
    assert (f"Removed {left.name}, a temporary of fields_to_rasterize.density.output ('density.rgb') left by process "
            f"{ended}, which no longer runs (a run that was killed before its commit)") in events, events
    assert (f"Removed results/{left_snapshot.name}, a temporary of the snapshot file 'results/tube_2' left by "
            f"process {ended}") in events, events
    assert events.count("Removed ") == 2, events
    assert (tmp_path / "results" / "tube_2").exists()
    assert (tmp_path / "density.rgb").stat().st_size == 5 * FRAME_BYTES


# A video output that is a link whose target lies in a folder not there yet:
# the folder is made, as an output's own folder is, and the video written
# through the link.
def test_a_dangling_link_into_a_missing_folder_gets_its_folder(run_files, tmp_path):
    (tmp_path / "p.rgb").symlink_to("videos/new/pressure.rgb")
    settings, case = run_files.write(settings_2d(logs(tmp_path), encoder="cat > ", n_frames=2),
                                     tube_case(pressure_output="p.rgb"))
    solver.custom(settings, case, str(tmp_path))
    assert os.readlink(tmp_path / "p.rgb") == "videos/new/pressure.rgb"
    assert (tmp_path / "videos" / "new" / "pressure.rgb").stat().st_size == 2 * FRAME_BYTES
    assert [p.name for p in tmp_path.rglob("*.unfinished-*")] == []


SHADERS = pathlib.Path(__file__).resolve().parents[2] / "shaders"


def gl_run(tmp_path, renderer, env=None):
    """A short run of the tube with a GL renderer in a child process."""
    text = settings_2d(logs(tmp_path), renderer=renderer, n_frames=2)
    for name, shader in [("c.glsl", "compute.glsl"), ("v.glsl", "vertex.glsl"), ("f.glsl", "fragment.glsl")]:
        text = text.replace(name, str(SHADERS / shader))
    (tmp_path / "settings.yaml").write_text(text)
    (tmp_path / "case.yaml").write_text(tube_case())
    code = (f"import solver; solver.custom({str(tmp_path / 'settings.yaml')!r}, "
            f"{str(tmp_path / 'case.yaml')!r}, {str(tmp_path)!r})")
    return subprocess.run([sys.executable, "-c", code], cwd=tmp_path, capture_output=True, text=True, timeout=300,
                          env=env)


@pytest.mark.parametrize("renderer", ["egl", "glfw"])
def test_a_gl_renderer_asked_to_encode_warns_that_it_writes_no_video(tmp_path, renderer):
    if renderer == "glfw" and not os.environ.get("DISPLAY"):
        pytest.skip("the window needs an X server (scripts/test.sh runs the suite under xvfb-run)")
    done = gl_run(tmp_path, renderer)
    assert done.returncode == 0, done.stderr[-2000:]
    warning = (f"runtime.encoding.enabled is true, but the {renderer} renderer (runtime.rendering.renderer) writes "
               "no video: only the direct renderer runs the encoder command")
    assert "Warning: " + warning in done.stdout
    assert warning in (tmp_path / "logs" / "Events.log").read_text()
    assert not (tmp_path / "64x32_density.rgb").exists()


def environment_without(*names):
    return {k: v for k, v in os.environ.items() if k not in names}


def test_a_window_without_a_display_names_the_display(tmp_path):
    done = gl_run(tmp_path, "glfw", env=environment_without("DISPLAY", "WAYLAND_DISPLAY"))
    assert done.returncode != 0
    assert "RuntimeError: Dispatching UI failed: failed to init glfw" in done.stderr, done.stderr[-2000:]
    assert "check that DISPLAY names one that runs (DISPLAY is not set)" in done.stderr


def test_a_window_without_an_opengl_4_6_context_names_the_mesa_override(tmp_path):
    if not os.environ.get("DISPLAY"):
        pytest.skip("needs an X server (scripts/test.sh runs the suite under xvfb-run)")
    done = gl_run(tmp_path, "glfw",
                  env=environment_without("MESA_GL_VERSION_OVERRIDE", "MESA_GLSL_VERSION_OVERRIDE"))
    if done.returncode == 0:
        pytest.skip("this display gives an OpenGL 4.6 context without Mesa's override")
    assert "RuntimeError: Dispatching UI failed: failed to init glad" in done.stderr, done.stderr[-2000:]
    assert "the window needs an OpenGL 4.6 core context" in done.stderr
    assert "MESA_GL_VERSION_OVERRIDE=4.6" in done.stderr
