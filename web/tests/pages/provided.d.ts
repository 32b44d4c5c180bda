import "vitest";

declare module "vitest" {
    export interface ProvidedContext {
        pageBase: string;
        browserWs: string;
    }
}
