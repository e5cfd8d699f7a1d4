import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { plainText, RichText } from "./rich";

describe("rich text", () => {
  it("makes the first <b> part bold and leaves later tags as text", () => {
    const { container } = render(<RichText pattern="Keep <b>{name}</b> and <b>more</b>" values={{ name: "Cut 2" }} />);
    expect(container.querySelectorAll("b")).toHaveLength(1);
    expect(container.querySelector("b")!.textContent).toBe("Cut 2");
    expect(container.textContent).toBe("Keep Cut 2 and <b>more</b>");
  });

  it.each([
    ["a name holding markup", "<img src=x onerror=alert(1)>"],
    ["a name closing the bold part", "</b><i>x</i><b>"],
  ])("%s stays text", (_, name) => {
    const { container } = render(<RichText pattern="Welcome, <b>{name}</b>" values={{ name }} />);
    expect(container.querySelectorAll("img, i")).toHaveLength(0);
    expect(container.querySelectorAll("b")).toHaveLength(1);
    expect(container.querySelector("b")!.textContent).toBe(name);
  });

  it("a pattern without a bold part is plain text", () => {
    const { container } = render(<RichText pattern="Hello {name}" values={{ name: "<b>x</b>" }} />);
    expect(container.querySelector("b")).toBeNull();
    expect(container.textContent).toBe("Hello <b>x</b>");
  });

  it("plain text drops the tags of the pattern only", () => {
    expect(plainText("Welcome, <b>{name}</b>", { name: "<b>Ana</b>" })).toBe("Welcome, <b>Ana</b>");
  });
});
