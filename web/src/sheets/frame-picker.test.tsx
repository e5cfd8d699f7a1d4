import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FramePicker } from "./frame-picker";

afterEach(cleanup);

const shownSize = () => screen.getByRole("combobox", { name: "Frame size" }).querySelector(".select-value")?.textContent;

describe("frame picker", () => {
  it("starts on the preset of a listed size, with no size fields", () => {
    render(<FramePicker w={1440} h={1080} fps={24} onChange={vi.fn()} />);
    expect(shownSize()).toBe("4:3 1440 × 1080");
    expect(screen.queryByLabelText("Width")).toBeNull();
  });

  it("starts in other-size mode for an unlisted size and reports only usable even sizes", () => {
    const onChange = vi.fn();
    render(<FramePicker w={1000} h={1000} fps={29.97} onChange={onChange} />);
    expect(shownSize()).toBe("Other size…");
    const height = screen.getByLabelText("Height");
    for (const text of ["15", "20000", "abc"]) fireEvent.change(height, { target: { value: text } });
    expect(onChange).not.toHaveBeenCalled();
    expect((height as HTMLInputElement).value).toBe("abc");
    fireEvent.change(height, { target: { value: "1081" } });
    expect(onChange).toHaveBeenLastCalledWith({ w: 1000, h: 1080, fps: 29.97 });
  });
});
