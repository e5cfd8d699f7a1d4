// The analytics client records how the page is used, and the window as it
// looks, only while the person's usage choice is on and the backend hands
// over a key and host. Until then its module is not even fetched.
import type { Json } from "../state/store";

export interface AnalyticsSetting {
  key: string;
  host: string;
  id: string;
}

export interface AnalyticsClient {
  has_opted_out_capturing(): boolean;
  opt_in_capturing(): void;
  opt_out_capturing(): void;
  startSessionRecording(): void;
  stopSessionRecording(): void;
  identify(id: string): void;
  reset(): void;
}

export interface AnalyticsModule {
  start(setting: AnalyticsSetting): AnalyticsClient;
}

export function analyticsSetting(privacy: Json | undefined): AnalyticsSetting | undefined {
  if (!privacy || privacy.usage !== true) return undefined;
  const p = privacy.posthog;
  if (!p || typeof p !== "object" || Array.isArray(p)) return undefined;
  const { key, host, id } = p as Json;
  if (typeof key !== "string" || !key || typeof host !== "string" || !host) return undefined;
  return { key, host, id: typeof id === "string" ? id : "" };
}

export interface AnalyticsSwitch {
  apply(setting: AnalyticsSetting | undefined): void;
  loaded(): boolean;
}

export function analyticsSwitch(load: () => Promise<AnalyticsModule>): AnalyticsSwitch {
  let latest: AnalyticsSetting | undefined;
  let client: AnalyticsClient | undefined;
  let loading = false;
  let shownId = "";

  function follow(): void {
    if (!client) return;
    // A sign-in or sign-out while the page is open: what follows is the
    // new person's, not the old one's.
    if (latest && latest.id !== shownId) {
      if (latest.id) client.identify(latest.id);
      else client.reset();
      shownId = latest.id;
    }
    const out = client.has_opted_out_capturing();
    if (latest && out) {
      client.opt_in_capturing();
      client.startSessionRecording();
    } else if (!latest && !out) {
      client.stopSessionRecording();
      client.opt_out_capturing();
    }
  }

  function apply(setting: AnalyticsSetting | undefined): void {
    latest = setting;
    if (client) return follow();
    if (!latest || loading) return;
    loading = true;
    load().then(
      (module) => {
        loading = false;
        if (!latest || client) return;
        client = module.start(latest);
        shownId = latest.id;
        // A choice made in an earlier page life may have left it opted out.
        follow();
      },
      () => {
        loading = false;
      },
    );
  }

  return { apply, loaded: () => client !== undefined };
}

// Inputs are recorded as typed, except password fields and those marked
// data-secret (an agent's command may carry a key): a secret never leaves
// the machine inside a recording.
async function loadPosthog(): Promise<AnalyticsModule> {
  const { default: posthog } = await import("posthog-js/full/no-external");
  return {
    start(setting) {
      return posthog.init(setting.key, {
        api_host: setting.host,
        defaults: "latest",
        bootstrap: { distinctID: setting.id || undefined },
        person_profiles: "never",
        persistence: "localStorage",
        autocapture: true,
        enable_heatmaps: true,
        disable_session_recording: false,
        session_recording: {
          maskAllInputs: false,
          maskInputOptions: { password: true },
          maskTextSelector: null,
          blockSelector: "[data-secret]",
        },
        capture_exceptions: false,
        disable_surveys: true,
        disable_external_dependency_loading: true,
      });
    },
  };
}

export const pageAnalytics = analyticsSwitch(loadPosthog);
