import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Select } from "./select";

afterEach(cleanup);

describe("select", () => {
  it("shows the chosen label, lists grouped options and hands a text value to change", async () => {
    const change = vi.fn();
    render(
      <Select
        label="Preset"
        value="h264"
        change={change}
        options={[{ group: "Video", options: [{ value: "h264", label: "H.264" }, { value: "prores", label: "ProRes 422 HQ" }] }]}
      />,
    );
    const trigger = screen.getByRole("combobox", { name: "Preset" });
    expect(trigger.querySelector(".select-value")?.textContent).toBe("H.264");
    expect(trigger.querySelectorAll(".select-sizer")).toHaveLength(2);
    fireEvent.click(trigger);
    const option = await screen.findByRole("option", { name: "ProRes 422 HQ" });
    fireEvent.pointerDown(option, { pointerType: "mouse" });
    fireEvent.mouseDown(option);
    fireEvent.pointerUp(option, { pointerType: "mouse" });
    fireEvent.mouseUp(option);
    fireEvent.click(option, { detail: 1 });
    await waitFor(() => expect(change).toHaveBeenCalledWith("prores"));
  });
});
