// The native viewer in the real shell under a virtual display, drawing on
// the software Vulkan device: a frame file written as the backend writes
// it, drawn and its frame written back.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "shell/service/recorder_test.h"
#include "shell/shell_home_test.h"
#include "shell/viewer/view_file_fixture_test.h"

namespace tulvo::shell {
namespace {

// The answers the page script sent to /report, decoded; null when none came.
nlohmann::json pageReport(const ShellHome& h, Recorder& report) {
  std::string line;
  // The report, whichever of the page's requests came first.
  const bool came = waitFor(
      [&] {
        // The page also sends other requests, so only those for /report count; of several, the
        // last one is taken.
        for (const auto& r : report.Requests())
          if (r.starts_with("GET /report")) line = r;
        return !line.empty();
      },
      60s);
  EXPECT_TRUE(came) << readFile(h.stderrLog);
  const size_t q = line.find('?');
  if (q == std::string::npos) return nullptr;
  // Cuts between the '?' and the next space: "GET /report?%7B%7D HTTP/1.1" gives "%7B%7D".
  const std::string query = line.substr(q + 1, line.find(' ', q) - q - 1);
  std::string decoded;
  // Undoes encodeURIComponent: "%7B" becomes the byte 0x7B, '{', and the index skips the two
  // digits. A '+' stays as it is, since that function writes a space as "%20".
  for (size_t i = 0; i < query.size(); ++i)
    if (query[i] == '%' && i + 2 < query.size())
      decoded += char(std::stoi(query.substr(i + 1, 2), nullptr, 16)), i += 2;
    else
      decoded += query[i];
  // Parsing without exceptions: text that is no JSON gives a discarded value, which fails the
  // check here and is answered as null.
  auto answers = nlohmann::json::parse(decoded, nullptr, false);
  EXPECT_TRUE(answers.is_object()) << line;
  return answers.is_discarded() ? nlohmann::json() : answers;
}

// A screen picture as packed rows of 3 bytes a pixel. A width of 0 means that no usable picture
// was taken. at() checks no range, so x and y must lie inside.
struct Shot {
  int w = 0, h = 0;
  std::string rgb;
  std::array<int, 3> at(int x, int y) const {
    // In a picture 1920 wide, pixel (2, 1) starts at byte (1920 + 2) * 3 = 5766.
    const size_t i = (size_t(y) * w + x) * 3;
    // char may be signed, so without the cast a bright 255 could come out as -1.
    return {uint8_t(rgb[i]), uint8_t(rgb[i + 1]), uint8_t(rgb[i + 2])};
  }
};

// The 1920 × 1080 virtual display the test runs on, read back from its PNG.
Shot takeShot(const std::string& name) {
  screenshot(name);
  const std::string png = TULVO_BINARY_DIR "/../screens/" + name + ".png";
  const std::string raw = png + ".rgb";
  // ffmpeg unpacks the PNG to bare RGB bytes, which Shot can index directly.
  auto ran = osproc::CombinedOutput(
      {}, 20s, "ffmpeg",
      {"-y", "-loglevel", "error", "-i", png, "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
  EXPECT_TRUE(ran.status) << ran.output;
  Shot shot{1920, 1080, readFile(raw)};
  fs::remove(raw);
  // A full picture is 1920 * 1080 * 3 = 6220800 bytes. With any other length the size is set to 0,
  // which findOnScreen() takes as no picture and tries again.
  if (shot.rgb.size() != size_t(shot.w) * shot.h * 3) shot.w = shot.h = 0;
  return shot;
}

// Compares an 8-bit screen colour with a 16-bit one. Dividing by 257 maps 0xffff to 255 and 0x8080
// to 128; each channel may then be off by up to 8, which leaves room for rounding on the way to
// the screen.
bool near(std::array<int, 3> a, std::array<uint16_t, 3> b) {
  for (int k = 0; k < 3; ++k)
    if (std::abs(a[k] - b[k] / 257) > 8) return false;
  return true;
}

// Screenshots until found(shot, dy) holds for some place dy (0..79) of the
// web view under the window's menu bar: that dy, or -1 after 10 s.
int findOnScreen(const std::string& name, Shot& shot,
                 const std::function<bool(const Shot&, int)>& found) {
  int dy = -1;
  // The painted frame reaches the screen a moment after it is presented.
  waitFor(
      [&] {
        // The shot is the caller's, so after a hit it holds the very picture dy was found in, and
        // the caller's further checks look at that one.
        shot = takeShot(name);
        // The search stops at the first, smallest place that fits.
        for (int d = 0; shot.w && d < 80 && dy < 0; ++d)
          if (found(shot, d)) dy = d;
        return dy >= 0;
      },
      10s);
  return dy;
}

// The colour bars fitted into the page's box (x, y, w, h), found on screen
// under the web view wherever the window's menu bar puts it, with the
// control's box still drawn by the page over them.
void expectBarsUnder(int x, int y, int w, int h, std::array<int, 4> control) {
  Shot shot;
  const auto white = ColourBar(0, 7);
  // Looks down the middle of the first bar: for a box at 100 and 640 wide, x is 100 + 45. The bar
  // is exactly h rows tall, so its top and bottom rows are both white at one offset only, as long
  // as what lies around it is not white.
  const int dy = findOnScreen("viewer", shot, [&](const Shot& s, int d) {
    return near(s.at(x + w / 14, y + d), white) && near(s.at(x + w / 14, y + d + h - 1), white);
  });
  ASSERT_GE(dy, 0) << "no bars under the page at " << x << "," << y;
  const int top = y + dy;
  for (int bar = 0; bar < 7; ++bar) {
    const auto colour = ColourBar(bar, 7);
    // Three pixels in from each side, clear of the seams where fitting may mix two bars. In a box
    // at 100 and 640 wide, bar 0 is probed at 103 and 188, bar 6 at 651 and 737.
    const int left = x + w * bar / 7 + 3, right = x + w * (bar + 1) / 7 - 3;
    // The first and last rows are probed too, so a picture that falls short of the box in height
    // fails.
    for (int yy : {top, top + h / 2, top + h - 1})
      for (int xx : {left, right})
        EXPECT_TRUE(near(shot.at(xx, yy), colour)) << "bar " << bar << " at " << xx << "," << yy;
  }
  // Just outside the box the page's cleared panel shows the window, not bars.
  for (auto [xx, yy] : {std::pair{x - 2, top + h / 2},
                        {x + w + 1, top + h / 2},
                        {x + 4, top - 2},
                        {x + 4, top + h + 1}})
    for (int bar = 0; bar < 7; ++bar)
      EXPECT_FALSE(near(shot.at(xx, yy), ColourBar(bar, 7))) << xx << "," << yy;
  // The control's place is given in page coordinates, so it moves down by the same dy. The test's
  // control covers x 400 to 440, between bar 3's probes at 377 and 462, so it hides none of them.
  const auto& [cx, cy, cw, ch] = control;
  EXPECT_TRUE(near(shot.at(cx + cw / 2, cy + dy + ch / 2), {0xffff, 0x8080, 0}))
      << "the page's control over the picture";
}

// Drives the viewer commands from a script in the page, which gathers each answer and sends them
// all to the recorder as one report. The test then checks the answers, the word written into the
// frame file and the pixels on the virtual screen.
TEST(NativeViewer, OpensAttachesPlacesDrawsAndWritesTheFrameBack) {
  ShellHome h;
  Recorder report("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
  // Half the box's 640 × 360 in both directions, so the fitted picture fills the box with no
  // margins.
  TestViewFile frames(320, 180);
  frames.Write32(24, 1);
  // The colour depends on x alone, so every row shows the same bars and any row can be probed.
  frames.Put(0, 7, 1, [](uint32_t x, uint32_t) { return ColourBar(x, 320); });
  TestViewFile wrong(320, 180);
  // Spoils the first word, the magic, so that attaching this file must fail.
  wrong.Write32(0, 0x21212121);

  // WRONG, FILE and PORT are placeholders filled in below. A refused command is caught and kept as
  // its error text, so the script goes on to its report. It asks for info up to 100 times, 100 ms
  // apart, until a frame has been presented.
  std::string text = R"JS((async () => {
    const shell = window.__tulvoShell;
    const ask = async (command, args) => {
      fetch("http://localhost:PORT/asking-" + command, { mode: "no-cors" });
      try { return { ok: await shell.invoke(command, args) }; } catch (e) { return { error: String(e) }; }
    };
    // The page as the viewer client leaves it: the root marked, an opaque
    // panel over the layer marked as under it, and a control drawn over the
    // picture left as it is.
    document.documentElement.setAttribute("data-native-viewer", "");
    const app = document.getElementById("root");
    if (app) app.style.display = "none";
    const panel = document.createElement("div");
    panel.style.cssText = "position:fixed;inset:0;background:#204060";
    panel.setAttribute("data-under-native", "");
    const control = document.createElement("div");
    control.style.cssText = "position:absolute;left:400px;top:280px;width:40px;height:40px;background:#ff8000";
    panel.appendChild(control);
    document.body.appendChild(panel);
    const id = "nv1";
    const answers = {};
    await fetch("http://localhost:PORT/started", { mode: "no-cors" });
    answers.open = await ask("viewer_open", { id });
    answers.attach = await ask("viewer_attach", { id, file: "FILE" });
    answers.place = await ask("viewer_place", { id, x: 100, y: 120, w: 640, h: 360, scale: 1, shown: true });
    answers.frame = await ask("viewer_frame", { id, ask: 1, frame: 7, dir: 0 });
    for (let i = 0; i < 100; i++) {
      answers.info = await ask("viewer_info", { id });
      if (answers.info.ok && answers.info.ok.presented > 0) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    answers.wrong = await ask("viewer_attach", { id, file: "WRONG" });
    answers.after = await ask("viewer_info", { id });
    answers.none = await ask("viewer_place", { id: "nv9", x: 0, y: 0, w: 1, h: 1, scale: 1, shown: false });
    answers.closeNone = await ask("viewer_close", { id: "nv9" });
    await fetch("http://localhost:PORT/report?" + encodeURIComponent(JSON.stringify(answers)), { mode: "no-cors" });
  })();)JS";
  // Replaces every occurrence, since PORT stands in the script several times. It searches from the
  // start each time, so a value must not contain its own key, or the loop would not end.
  auto put = [&](const std::string& key, const std::string& value) {
    for (size_t at; (at = text.find(key)) != std::string::npos;)
      text.replace(at, key.size(), value);
  };
  put("WRONG", wrong.Path());
  put("FILE", frames.Path());
  put("PORT", std::to_string(report.port));
  std::string script = writeScript(h, "viewer.js", text);
  // Slow unwinding on every allocation deadlocks with the software GPU's
  // compiled code, which registers its own unwind tables meanwhile.
  // The layer shows only under a web view that composites the page.
  auto& shell =
      h.Start(TULVO_PROGRAM, {"TULVO_PAGE_SCRIPT=" + script, "ASAN_OPTIONS=detect_leaks=0",
                              "WEBKIT_DISABLE_COMPOSITING_MODE=0"});

  auto answers = pageReport(h, report);
  ASSERT_TRUE(answers.is_object());
  // Compared as text, which works because the JSON library keeps object keys sorted: deep, format,
  // hdr.
  EXPECT_EQ(answers["open"]["ok"].dump(), R"({"deep":false,"format":"Bgra8Unorm","hdr":false})");
  // The answer must be a real null: JSON.stringify drops an undefined value, and the text would
  // then be {}.
  EXPECT_EQ(answers["attach"].dump(), R"({"ok":null})");
  EXPECT_EQ(answers["place"].dump(), R"({"ok":null})");
  const auto& info = answers["info"]["ok"];
  // The page stops asking at the first count above 0, so 1 says that the one frame asked for was
  // not presented twice by then.
  EXPECT_EQ(info["presented"], 1) << answers.dump();
  EXPECT_EQ(info["frame_size"].dump(), "[320,180]");
  EXPECT_EQ(info["rect"], nlohmann::json({100.0, 120.0, 640.0, 360.0}));
  EXPECT_EQ(info["error"], "");
  EXPECT_TRUE(info["native"].get<std::string>().starts_with("child window 0x")) << info;
  // Frame 7 is the one viewer_frame asked for; it is read here from the file itself, not from an
  // answer.
  EXPECT_EQ(frames.Read32(28), 7u);
  expectBarsUnder(100, 120, 640, 360, {400, 280, 40, 40});
  // A wrong magic is refused and the frame file stays attached.
  EXPECT_EQ(answers["wrong"]["error"], "not a viewer file this app reads");
  EXPECT_EQ(answers["after"]["ok"]["attached"], true);
  EXPECT_EQ(answers["after"]["ok"]["frame_size"].dump(), "[320,180]");
  // Placing an unknown viewer is an error, while closing one succeeds. The bare text also shows
  // that invoke rejects with a plain string, since String() of an Error would put "Error: " before
  // it.
  EXPECT_EQ(answers["none"]["error"], "no such viewer");
  EXPECT_EQ(answers["closeNone"].dump(), R"({"ok":null})");

  ::killpg(shell.pid, SIGKILL);
}

// The page's own record player, inside the shell: its frame drawn by the
// backend into the native viewer under the canvas, fitted where the page's
// picture would lie.
TEST(NativeViewer, ShowsTheRecordPlayersTimelineFrameUnderItsCanvas) {
  ShellHome h;
  Recorder report("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
  // The directory has to be there first, since an ofstream creates no directories and would write
  // nothing.
  fs::create_directories(h.data());
  std::ofstream(h.data() + "/mode.json") << R"({"mode":"pro"})";
  std::ofstream(h.data() + "/onboarded.json") << R"({"onboarded":true})";
  const std::string film = h.home.path + "/film.mp4";
  // One flat colour, so any point inside the picture can be compared with any other. Two seconds
  // at 25 a second make 50 frames, so the frame 12 sought later exists.
  auto made =
      osproc::CombinedOutput({}, 60s, "ffmpeg",
                             {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
                              "color=c=0xc03090:size=320x180:rate=25:duration=2", "-c:v", "libx264",
                              "-preset", "ultrafast", "-pix_fmt", "yuv420p", film});
  ASSERT_TRUE(made.status) << made.output;

  // Works through the backend's own API: makes a project, imports the film, puts it on a timeline,
  // opens the project and its Edit tab, then seeks to frame 12. It waits until the native viewer
  // reports that very frame, so the still and the screen show the same one. Any failure ends up in
  // out.error and is still reported.
  std::string text = R"JS((async () => {
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    const until = async (what, read) => {
      for (let i = 0; i < 300; i++) {
        const value = await read();
        if (value) return value;
        await sleep(200);
      }
      throw new Error("waited too long for " + what);
    };
    const api = async (method, path, body) => {
      const init = { method };
      if (body) init.headers = { "content-type": "application/json" }, init.body = JSON.stringify(body);
      const answer = await fetch(path, init);
      if (!answer.ok) throw new Error(path + ": " + (await answer.text()));
      return answer.status === 204 ? null : answer.json();
    };
    const out = {};
    try {
      const made = await api("POST", "/api/projects", { name: "Native" });
      const q = "?project=" + made.id;
      const queued = await api("POST", "/api/imports" + q, { paths: ["FILM"] });
      await until("the import", async () => (await api("GET", "/api/imports" + q)).find((i) => i.id === queued[0].id)?.status === "done");
      const project = await api("GET", "/api/project" + q);
      const source = (project.sources ?? project.project.sources)[0];
      const tl = (await api("GET", "/api/timelines" + q)).timelines[0].id;
      await api("POST", "/api/timelines/" + tl + "/apply" + q, {
        by: "you", ops: [{ op: "overwrite", src: source.id, in: 0, len: 40, at: 0, v: "V1", a: "-" }],
      });
      window.__tulvoMenu("file.recent:" + made.path);
      await until("the Edit tab", () => [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Edit"))
        .then((b) => b.click());
      const player = await until("the record player on the native viewer", () => {
        const p = window.__tulvo.players.record;
        return p && p.onSurface && p.frames > 0 && p;
      });
      player.seek(12);
      out.info = await until("the frame presented", async () => {
        const info = await player.surfaceInfo();
        return info.app && info.app.frame === 12 && info.app.presented > 0 && info;
      });
      // The backend's own still of that frame, as the page reads it.
      const still = new Image();
      still.src = player.grab();
      await still.decode();
      const copy = document.createElement("canvas");
      copy.width = still.width, copy.height = still.height;
      copy.getContext("2d").drawImage(still, 0, 0);
      out.still = [...copy.getContext("2d").getImageData(still.width >> 1, still.height >> 1, 1, 1).data.slice(0, 3)];
      const box = player.cv.getBoundingClientRect();
      const pic = player.picRect();
      out.picture = [box.left + pic.x, box.top + pic.y, pic.w, pic.h];
      out.marked = document.documentElement.hasAttribute("data-native-viewer") &&
        player.cv.parentElement.hasAttribute("data-native");
    } catch (e) {
      out.error = String(e);
    }
    await fetch("http://localhost:PORT/report?" + encodeURIComponent(JSON.stringify(out)), { mode: "no-cors" });
  })();)JS";
  // Each key stands in this script once, so a single replacement does.
  for (auto [key, value] :
       {std::pair<std::string, std::string>{"FILM", film}, {"PORT", std::to_string(report.port)}})
    text.replace(text.find(key), key.size(), value);
  auto& shell =
      h.Start(TULVO_PROGRAM, {"TULVO_PAGE_SCRIPT=" + writeScript(h, "viewer.js", text),
                              "ASAN_OPTIONS=detect_leaks=0", "WEBKIT_DISABLE_COMPOSITING_MODE=0"});
  auto answers = pageReport(h, report);
  ASSERT_FALSE(answers.contains("error")) << answers;
  EXPECT_EQ(answers["marked"], true);
  EXPECT_EQ(answers["info"]["app"]["error"], "") << answers;
  const auto& at = answers["picture"];
  ASSERT_TRUE(at.is_array() && at.size() == 4) << answers;
  // The page's boxes may lie at fractions of a pixel, while the screenshot is probed at whole
  // ones.
  const int x = int(std::lround(at[0].get<double>())), y = int(std::lround(at[1].get<double>()));
  const int w = int(std::lround(at[2].get<double>())), hh = int(std::lround(at[3].get<double>()));
  // The frame's colour, as the backend draws it, fills the picture's box on
  // screen and stops at its edges.
  const auto& still = answers["still"];
  ASSERT_TRUE(still.is_array() && still.size() == 3) << answers;
  // Widens 8 bits to the 16 that near() takes: 192 * 257 = 49344, which near() divides back to
  // 192. The backend's still is the measure, not the colour given to ffmpeg, since encoding to
  // yuv420p may shift it.
  const std::array<uint16_t, 3> film16{uint16_t(still[0].get<int>() * 257),
                                       uint16_t(still[1].get<int>() * 257),
                                       uint16_t(still[2].get<int>() * 257)};
  // The film was made with red 0xc0, 192. If the still had caught a dark background instead, the
  // probes below would look for that and could pass with no film shown.
  EXPECT_GT(still[0].get<int>(), 150) << "the film's colour, not the stage's";
  Shot shot;
  // Looks for the top edge: film 2 rows below the offset and none 2 rows above. The first fit may
  // lie 2 rows above the true edge: with the edge at 30, offset 28 already sees film at 30 and
  // none at 26.
  const int dy = findOnScreen("viewer-player", shot, [&](const Shot& s, int d) {
    return near(s.at(x + w / 2, y + d + 2), film16) && !near(s.at(x + w / 2, y + d - 2), film16);
  });
  ASSERT_GE(dy, 0) << "no film under the record viewer at " << at;
  // The middle and four points 3 % in from the corners, which a picture too small or shifted would
  // miss.
  for (auto [fx, fy] :
       {std::pair{0.5, 0.5}, {0.03, 0.03}, {0.97, 0.03}, {0.03, 0.97}, {0.97, 0.97}})
    EXPECT_TRUE(near(shot.at(x + int(w * fx), y + dy + int(hh * fy)), film16)) << fx << "," << fy;
  // Just outside the left, right and bottom edges; the top was settled by the search. Should dy be
  // 2 too small, the lowest probe still falls on the first row past the picture.
  for (auto [xx, yy] : {std::pair{x - 3, y + dy + hh / 2},
                        {x + w + 2, y + dy + hh / 2},
                        {x + w / 2, y + dy + hh + 2}})
    EXPECT_FALSE(near(shot.at(xx, yy), film16)) << xx << "," << yy;
  ::killpg(shell.pid, SIGKILL);
}

// The opposite case of the tests above: with compositing switched off in the web view, opening
// must fail with the reason in words. The script asks for nothing but the opening and reports
// either outcome, so an opening that wrongly succeeds also reaches the check.
TEST(NativeViewer, RefusesToOpenOverAPageDrawnWithoutCompositing) {
  ShellHome h;
  Recorder report("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
  std::string text = R"JS((async () => {
    let open;
    try { open = { ok: await window.__tulvoShell.invoke("viewer_open", { id: "nv1" }) }; }
    catch (e) { open = { error: String(e) }; }
    await fetch("http://localhost:PORT/report?" + encodeURIComponent(JSON.stringify({ open })), { mode: "no-cors" });
  })();)JS";
  // The 4 is the length of "PORT", which this script holds once.
  text.replace(text.find("PORT"), 4, std::to_string(report.port));
  auto& shell = h.Start(TULVO_PROGRAM, {"TULVO_PAGE_SCRIPT=" + writeScript(h, "viewer.js", text),
                                        "WEBKIT_DISABLE_COMPOSITING_MODE=1"});
  auto answers = pageReport(h, report);
  // Had the viewer opened, there would be no error entry here and the comparison would fail,
  // printing the whole answer.
  EXPECT_EQ(answers["open"]["error"],
            "the page is drawn without compositing, so no viewer shows under it")
      << answers;
  ::killpg(shell.pid, SIGKILL);
}

}  // namespace
}  // namespace tulvo::shell
